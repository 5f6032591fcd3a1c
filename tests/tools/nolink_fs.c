// A pass-through FUSE file system for the tests: it shows the folder given as its first argument
// at the mount point given as its second, but like much remote, cloud or phone storage it has no
// hard links (link answers EPERM) and refuses the flags of renameat2, RENAME_NOREPLACE among them
// (EINVAL). Inode numbers are passed through and nothing is cached, so a rename keeps the inode
// the program sees and every look at an entry reaches the folder below. The file handles the
// kernel gives for its entries are node ids this server hands out: unmounted and mounted again,
// it hands out others, as any FUSE server does once the kernel has forgotten an inode. With
// "double-times" it keeps the times it is given as many FUSE servers do, as a double of seconds
// (1,700,000,066.667 s is kept as 1,700,000,066.667000055). With "lookup-inodes" it gives its own
// node ids as inode numbers, in the order entries are looked up, as the FUSE drivers of FAT and
// exFAT and many remote file systems do: mounted again, an entry gets another number. With
// "ignore-case" it finds names regardless of their ASCII letter case and keeps the spelling an
// entry was given, as FAT, exFAT and cloud drives do, and lets the kernel keep what it looked up
// for a second, as their FUSE drivers do: a rename to another spelling of the same entry respells
// it, a name that differs in case alone from an entry's names that entry; with "lookup-inodes"
// too, each spelling of a name gets a number of its own, as fusefat and exfat-fuse give. With
// "--name-max=N" it tells a limit of N bytes for names (f_namemax), whatever the folder below
// holds.
//
//     nolink_fs <folder> <mount point> [double-times] [lookup-inodes] [ignore-case]
//         [--flush-ms=N] [--refusals=FILE] [--name-max=N]   (runs in the foreground until
//         unmounted)

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <strings.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

static int base = -1;
// With --refusals=FILE: a line is appended there for each rename with flags and each link
// refused, so that a test can count how often a program asks for what the file system lacks.
static int refusals = -1;

static void noteRefusal(const char* what)
{
    if (refusals >= 0)
        (void)!write(refusals, what, strlen(what));
}
static int doubleTimes = 0;
static int lookupInodes = 0;
static int ignoreCase = 0;

// The path below the mounted folder, relative to it ("." for its root).
static const char* relative(const char* path)
{
    while (*path == '/')
        ++path;
    return *path != '\0' ? path : ".";
}

// Path with each name replaced by the spelling of the entry it finds regardless of case (kept
// as given where there is none, as for an entry about to be made), into Out; the last name stays
// as given with LastAsGiven.
static const char* spelled(const char* path, char* out, size_t size, int lastAsGiven)
{
    path = relative(path);
    const char* const whole = path;
    if (!ignoreCase || strcmp(path, ".") == 0)
        return path;
    size_t used = 0;
    out[0] = '\0';
    while (*path != '\0') {
        const char* slash = strchr(path, '/');
        const size_t length = slash != NULL ? (size_t)(slash - path) : strlen(path);
        char name[NAME_MAX + 1];
        if (length > NAME_MAX)
            return whole; // fails as the folder's own file system fails it
        memcpy(name, path, length);
        name[length] = '\0';
        path += length;
        while (*path == '/')
            ++path;
        char found[NAME_MAX + 1];
        const char* use = name;
        struct stat st;
        const int folder = openat(base, used > 0 ? out : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0 && !(lastAsGiven && *path == '\0') &&
            fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            DIR* listing = fdopendir(dup(folder));
            for (struct dirent* entry; listing != NULL && (entry = readdir(listing)) != NULL;)
                if (strcasecmp(entry->d_name, name) == 0) {
                    strcpy(found, entry->d_name);
                    use = found;
                    break;
                }
            if (listing != NULL)
                closedir(listing);
        }
        if (folder >= 0)
            close(folder);
        const int n = snprintf(out + used, size - used, "%s%s", used > 0 ? "/" : "", use);
        if (n < 0 || (size_t)n >= size - used)
            return whole;
        used += (size_t)n;
    }
    return out;
}

// The path below the mounted folder as the folder below spells it; for one path of a call.
static const char* below(const char* path)
{
    static __thread char out[PATH_MAX];
    return spelled(path, out, sizeof out, 0);
}

static int result(int r)
{
    return r < 0 ? -errno : r;
}

static void* nl_init(struct fuse_conn_info* conn, struct fuse_config* cfg)
{
    (void)conn;
    cfg->use_ino = !lookupInodes;
    cfg->readdir_ino = !lookupInodes;
    cfg->entry_timeout = ignoreCase ? 1 : 0;
    cfg->attr_timeout = ignoreCase ? 1 : 0;
    cfg->negative_timeout = 0;
    cfg->hard_remove = 1;
    return NULL;
}

static int nl_getattr(const char* path, struct stat* st, struct fuse_file_info* fi)
{
    if (fi != NULL)
        return result(fstat((int)fi->fh, st));
    return result(fstatat(base, below(path), st, AT_SYMLINK_NOFOLLOW));
}

static int nl_readlink(const char* path, char* buffer, size_t size)
{
    const ssize_t n = readlinkat(base, below(path), buffer, size - 1);
    if (n < 0)
        return -errno;
    buffer[n] = '\0';
    return 0;
}

static int nl_mkdir(const char* path, mode_t mode)
{
    return result(mkdirat(base, below(path), mode));
}

static int nl_unlink(const char* path)
{
    return result(unlinkat(base, below(path), 0));
}

static int nl_rmdir(const char* path)
{
    return result(unlinkat(base, below(path), AT_REMOVEDIR));
}

static int nl_symlink(const char* target, const char* path)
{
    return result(symlinkat(target, base, below(path)));
}

static int nl_rename(const char* from, const char* to, unsigned int flags)
{
    if (flags != 0) {
        noteRefusal("rename2\n");
        return -EINVAL;
    }
    static __thread char source[PATH_MAX];
    static __thread char target[PATH_MAX];
    const char* at = spelled(from, source, sizeof source, 0);
    const char* as = spelled(to, target, sizeof target, 0);
    // Another spelling of the entry itself: the entry takes it.
    if (strcmp(at, as) == 0)
        as = spelled(to, target, sizeof target, 1);
    return result(renameat(base, at, base, as));
}

static int nl_link(const char* from, const char* to)
{
    (void)from;
    (void)to;
    noteRefusal("link\n");
    return -EPERM;
}

static int nl_chmod(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    if (fi != NULL)
        return result(fchmod((int)fi->fh, mode));
    return result(fchmodat(base, below(path), mode, 0));
}

static int nl_chown(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi)
{
    if (fi != NULL)
        return result(fchown((int)fi->fh, uid, gid));
    return result(fchownat(base, below(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int nl_truncate(const char* path, off_t size, struct fuse_file_info* fi)
{
    if (fi != NULL)
        return result(ftruncate((int)fi->fh, size));
    const int fd = openat(base, below(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int r = result(ftruncate(fd, size));
    close(fd);
    return r;
}

// A time as a double of seconds holds it.
static struct timespec keptTime(struct timespec time)
{
    if (!doubleTimes || time.tv_nsec == UTIME_NOW || time.tv_nsec == UTIME_OMIT || time.tv_sec < 0)
        return time;
    const double seconds = (double)time.tv_sec + (double)time.tv_nsec / 1e9;
    struct timespec kept;
    kept.tv_sec = (time_t)seconds;
    kept.tv_nsec = (long)((seconds - (double)kept.tv_sec) * 1e9);
    return kept;
}

static int nl_utimens(const char* path, const struct timespec given[2], struct fuse_file_info* fi)
{
    const struct timespec times[2] = {keptTime(given[0]), keptTime(given[1])};
    if (fi != NULL)
        return result(futimens((int)fi->fh, times));
    return result(utimensat(base, below(path), times, AT_SYMLINK_NOFOLLOW));
}

static int nl_open(const char* path, struct fuse_file_info* fi)
{
    const int fd = openat(base, below(path), fi->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int nl_create(const char* path, mode_t mode, struct fuse_file_info* fi)
{
    const int fd = openat(base, below(path), fi->flags | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int nl_read(const char* path, char* buffer, size_t size, off_t offset,
                   struct fuse_file_info* fi)
{
    (void)path;
    return result((int)pread((int)fi->fh, buffer, size, offset));
}

static int nl_write(const char* path, const char* buffer, size_t size, off_t offset,
                    struct fuse_file_info* fi)
{
    (void)path;
    return result((int)pwrite((int)fi->fh, buffer, size, offset));
}

static int nameMax = 0;

static int nl_statfs(const char* path, struct statvfs* st)
{
    (void)path;
    const int r = result(fstatvfs(base, st));
    if (r == 0 && nameMax > 0)
        st->f_namemax = (unsigned long)nameMax;
    return r;
}

static int nl_release(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

// With a flush time (a third argument "--flush-ms=N"), every close of a file waits for the file
// to be written back and then for N milliseconds more, as storage does that writes a file back
// when it is closed and answers only then.
static int flush_ms = 0;

static int nl_flush(const char* path, struct fuse_file_info* fi)
{
    (void)path;
    if (flush_ms > 0) {
        fdatasync((int)fi->fh);
        usleep((useconds_t)flush_ms * 1000);
    }
    return 0;
}

static int nl_fsync(const char* path, int datasync, struct fuse_file_info* fi)
{
    (void)path;
    return result(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int nl_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* fi, enum fuse_readdir_flags flags)
{
    (void)offset;
    (void)fi;
    (void)flags;
    const int fd = openat(base, below(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR* dir = fdopendir(fd);
    if (dir == NULL) {
        close(fd);
        return -errno;
    }
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = entry->d_ino;
        st.st_mode = (mode_t)(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, 0, 0) != 0)
            break;
    }
    closedir(dir);
    return 0;
}

static const struct fuse_operations operations = {
    .init = nl_init,
    .getattr = nl_getattr,
    .readlink = nl_readlink,
    .mkdir = nl_mkdir,
    .unlink = nl_unlink,
    .rmdir = nl_rmdir,
    .symlink = nl_symlink,
    .rename = nl_rename,
    .link = nl_link,
    .chmod = nl_chmod,
    .chown = nl_chown,
    .truncate = nl_truncate,
    .utimens = nl_utimens,
    .open = nl_open,
    .create = nl_create,
    .read = nl_read,
    .write = nl_write,
    .statfs = nl_statfs,
    .flush = nl_flush,
    .release = nl_release,
    .fsync = nl_fsync,
    .readdir = nl_readdir,
};

int main(int argc, char* argv[])
{
    if (argc < 3) {
        fprintf(stderr, "usage: nolink_fs <folder> <mount point> [double-times] [lookup-inodes] "
                        "[ignore-case] [--flush-ms=N] [--refusals=FILE] [--name-max=N]\n");
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        if (strcmp(argv[i], "double-times") == 0)
            doubleTimes = 1;
        else if (strcmp(argv[i], "lookup-inodes") == 0)
            lookupInodes = 1;
        else if (strcmp(argv[i], "ignore-case") == 0)
            ignoreCase = 1;
        else if (strncmp(argv[i], "--flush-ms=", 11) == 0)
            flush_ms = atoi(argv[i] + 11);
        else if (strncmp(argv[i], "--name-max=", 11) == 0)
            nameMax = atoi(argv[i] + 11);
        else if (strncmp(argv[i], "--refusals=", 11) == 0)
            refusals = open(argv[i] + 11, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        else {
            fprintf(stderr, "nolink_fs: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    base = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) {
        perror(argv[1]);
        return 1;
    }
    char* args[] = {argv[0], "-f", "-o", "fsname=nolink_fs", argv[2], NULL};
    return fuse_main(5, args, &operations, NULL);
}
