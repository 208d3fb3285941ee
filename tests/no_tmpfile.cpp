// Loaded before the C library by the tests, it makes every nameless file
// (O_TMPFILE) fail as on a file system that has none, so that the named
// unfinished file and what removes it are tried too.
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>

namespace
{

using openat_call = int (*)(int, const char *, int, ...);

int pass_on(const char *symbol, int directory, const char *path, int flags, mode_t mode)
{
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
#endif
    auto next = reinterpret_cast<openat_call>(dlsym(RTLD_NEXT, symbol));
    return next(directory, path, flags, mode);
}

mode_t mode_of(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t)
                                                                      : 0;
}

} // namespace

extern "C" int openat(int directory, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    return pass_on("openat", directory, path, flags, mode);
}

extern "C" int openat64(int directory, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = mode_of(flags, arguments);
    va_end(arguments);
    return pass_on("openat64", directory, path, flags, mode);
}
