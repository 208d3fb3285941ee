/*
 * Opens the configuration and the node map as unbuffered binary streams, and tells whether a name
 * leads to the file already open, once through Win32 and once through POSIX calls. is_same_file
 * needs the open input and must be asked before open_output, which empties an existing file at
 * once.
 */
#include "open_files.hpp"

namespace
{

// The reader and the writers buffer in large blocks of their own.
std::FILE *unbuffered(std::FILE *file)
{
    // Null passes through, so a failed open reaches the caller as null.
    if (file != nullptr)
        std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

} // namespace

#ifdef _WIN32

#include <io.h>
#include <share.h>
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

std::FILE *open_input(const char *name)
{
    return unbuffered(_fsopen(name, "rb", _SH_DENYNO));
}

std::FILE *open_output(const char *name)
{
    // Text mode would turn the "\r\n" of a finished line into "\r\r\n".
    return unbuffered(std::fopen(name, "wb"));
}

bool is_same_file(std::FILE *input, const char *name)
{
    // This handle still belongs to `input`, so only `out` is closed below.
    auto in = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    HANDLE out = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A name that cannot be opened, such as a map not made yet, counts as a different file.
    if (out == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    // A file index is unique only within its volume, hence the serial number too.
    bool same = GetFileInformationByHandle(in, &a) && GetFileInformationByHandle(out, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(out);
    return same;
}

bool is_terminal(std::FILE *stream)
{
    return _isatty(_fileno(stream)) != 0;
}

#else

#include <sys/stat.h>
#include <unistd.h>

// A directory opens for reading here and fails only at the first read, too
// late: the node map would already be emptied.
std::FILE *open_input(const char *name)
{
    std::FILE *file = std::fopen(name, "rb");
    struct stat st;
    if (file != nullptr && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return unbuffered(file);
}

std::FILE *open_output(const char *name)
{
    return unbuffered(std::fopen(name, "wb"));
}

bool is_same_file(std::FILE *input, const char *name)
{
    struct stat in, out;
    // stat follows symbolic links, so a link to the input matches as well.
    return fstat(fileno(input), &in) == 0 && stat(name, &out) == 0 && in.st_dev == out.st_dev &&
           in.st_ino == out.st_ino;
}

bool is_terminal(std::FILE *stream)
{
    return isatty(fileno(stream)) != 0;
}

#endif
