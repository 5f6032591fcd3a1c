// Hands the paths a file manager passes on its command line to the running Namewright window.

#include <cstdio>

int main(int argc, char** argv)
{
    (void)argv;
    if (argc < 2) {
        std::fprintf(stderr, "usage: nmwrcm PATH...\n"
                             "Adds the given files and folders to the running Namewright.\n");
        return 2;
    }
    std::fprintf(stderr, "nmwrcm: handing paths to Namewright is not available yet\n");
    return 1;
}
