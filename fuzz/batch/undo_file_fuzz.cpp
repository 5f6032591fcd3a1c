// The undo file reader over arbitrary bytes: loading never fails but by an exception, and a list
// it loaded is written and read back alike (its writer never writes what its reader refuses).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "batch/undo/undo_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::memfd_create("undo", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    nmw::TUndoList list;
    bool loaded = false;
    try {
        (void)nmw::TUndoList::GetFileDate(path);
    } catch (const std::exception&) {
    }
    try {
        list.Load(path);
        loaded = true;
    } catch (const std::exception&) {
    }
    ::close(fd);
    if (!loaded)
        return 0;
    char folder[] = "/tmp/undo_fuzz-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 0;
    const std::string copy = std::string(folder) + "/u.json";
    nmw::TUndoList again;
    try {
        list.Save(copy);
        again.Load(copy);
    } catch (const std::exception&) {
        __builtin_trap();
    }
    if (again.Count() != list.Count() || again.CreatedFolders != list.CreatedFolders ||
        again.UndoType != list.UndoType || again.BatchMode != list.BatchMode)
        __builtin_trap();
    ::unlink(copy.c_str());
    ::rmdir(folder);
    return 0;
}
