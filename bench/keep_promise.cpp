// The least a run that keeps talwick's promise can cost, converting
// nothing: reads the configuration, writes what it read into a nameless
// file beside the map, flushes it to the disk, gives it a name, renames it
// over the map and flushes the directory. The bench times the shipped
// example against it. Built as talwick is, with the C library alone; Linux
// only, as O_TMPFILE is. The map's name is taken as a name in the current
// directory.
// usage: keep_promise CONFIG MAP
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace
{

int fail(const char *what)
{
    std::perror(what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 || std::strchr(argv[2], '/') != nullptr) {
        std::fputs("usage: keep_promise CONFIG MAP (a name in this directory)\n", stderr);
        return 1;
    }
    const char *map = argv[2];
    int config = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (config < 0)
        return fail(argv[1]);
    int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return fail(".");
    int made = openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (made < 0)
        return fail("O_TMPFILE");
    static char block[65536];
    for (;;) {
        ssize_t got = read(config, block, sizeof block);
        if (got < 0)
            return fail("read");
        if (got == 0)
            break;
        if (write(made, block, static_cast<std::size_t>(got)) != got)
            return fail("write");
    }
    if (fsync(made) != 0)
        return fail("fsync");
    char unfinished[4096], by_name[64];
    std::snprintf(unfinished, sizeof unfinished, ".%s.new", map);
    std::snprintf(by_name, sizeof by_name, "/proc/self/fd/%d", made);
    // As the file itself where the system allows it, else by its name in
    // /proc, which any user may link.
    if (linkat(made, "", directory, unfinished, AT_EMPTY_PATH) != 0 &&
        linkat(AT_FDCWD, by_name, directory, unfinished, AT_SYMLINK_FOLLOW) != 0)
        return fail("linkat");
    if (renameat(directory, unfinished, directory, map) != 0)
        return fail("renameat");
    if (fsync(directory) != 0)
        return fail("fsync of the directory");
    return close(made) == 0 && close(directory) == 0 && close(config) == 0 ? 0 : 1;
}
