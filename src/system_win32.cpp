// Windows, through the Win32 calls themselves: the sharing modes, the
// flush to the disk and the replacing rename are theirs.
#include "system.hpp"

#include <cstring>
#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace
{

// The new node map of this run. Ctrl-C runs its handler on a thread of its
// own, so the name and its flag change only under the lock.
char temporary[MAX_PATH];
bool temporary_exists = false;
std::string destination;
CRITICAL_SECTION temporary_lock;

class temporary_held
{
  public:
    temporary_held() { EnterCriticalSection(&temporary_lock); }
    ~temporary_held() { LeaveCriticalSection(&temporary_lock); }
    temporary_held(const temporary_held &) = delete;
    temporary_held &operator=(const temporary_held &) = delete;
};

// Ctrl-C, Ctrl-Break and the console closing: the new map goes, then the
// default handler ends the process.
BOOL WINAPI remove_temporary(DWORD)
{
    temporary_held held;
    if (temporary_exists)
        DeleteFileA(temporary);
    temporary_exists = false;
    return FALSE;
}

HANDLE handle_of(const os_file &file)
{
    return reinterpret_cast<HANDLE>(file.handle);
}

bool same_file(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION x, y;
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

std::string directory_of(const std::string &path)
{
    std::size_t end = path.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// Creates ".NAME.XXXXXX" beside the node map, with a name no other file has.
bool create_temporary(const std::string &target, os_file &map)
{
    std::string base = target.substr(directory_of(target).size());
    constexpr std::size_t base_room = 200;
    std::string prefix = directory_of(target) + "." + base.substr(0, base_room) + ".";
    unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = prefix;
        for (int i = 0; i < 6; ++i) {
            seed = seed * 1103515245u + 12345u;
            path += "abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 16) % 36];
        }
        if (path.size() >= sizeof temporary)
            return false;
        temporary_held held;
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            std::memcpy(temporary, path.c_str(), path.size() + 1);
            temporary_exists = true;
            destination = target;
            map.handle = reinterpret_cast<std::intptr_t>(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

// Opens without truncating, so that the file can be checked first: only
// what is not the configuration is emptied.
open_result open_in_place(const char *name, HANDLE input, os_file &map)
{
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return open_result::failed;
    if (same_file(file, input)) {
        CloseHandle(file);
        return open_result::is_input;
    }
    if (GetFileType(file) == FILE_TYPE_DISK && !SetEndOfFile(file)) {
        CloseHandle(file);
        return open_result::failed;
    }
    map.handle = reinterpret_cast<std::intptr_t>(file);
    return open_result::ok;
}

} // namespace

std::ptrdiff_t os_file::read(char *data, std::size_t size)
{
    DWORD got = 0;
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (ReadFile(handle_of(*this), data, want, &got, nullptr))
        return static_cast<std::ptrdiff_t>(got);
    // A pipe whose writer has gone is at its end.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

bool os_file::write(const char *data, std::size_t size)
{
    while (size > 0) {
        DWORD put = 0;
        DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!WriteFile(handle_of(*this), data, want, &put, nullptr) || put == 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

void start_process()
{
    InitializeCriticalSection(&temporary_lock);
    SetConsoleCtrlHandler(remove_temporary, TRUE);
}

os_file console_file()
{
    os_file console;
    console.handle = reinterpret_cast<std::intptr_t>(GetStdHandle(STD_OUTPUT_HANDLE));
    return console;
}

bool console_is_terminal()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

line_ends console_line_ends()
{
    return line_ends::crlf;
}

bool takes_slash_options()
{
    return true;
}

// Deny-none: others may read and write the configuration meanwhile. A
// directory does not open without backup semantics.
bool open_input(const char *name, os_file &file)
{
    HANDLE in = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    file.handle = reinterpret_cast<std::intptr_t>(in);
    return true;
}

void close_file(os_file &file)
{
    CloseHandle(handle_of(file));
    file.handle = -1;
}

open_result open_node_map(const char *name, const os_file &input, os_file &map)
{
    // Devices have no attributes to ask for: the file itself is looked at.
    HANDLE earlier = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (earlier == INVALID_HANDLE_VALUE) {
        DWORD why = GetLastError();
        // Only a map that is not there yet may go unchecked.
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND)
            return open_result::failed;
    } else {
        bool same = same_file(earlier, handle_of(input));
        bool plain = GetFileType(earlier) == FILE_TYPE_DISK;
        BY_HANDLE_FILE_INFORMATION info;
        bool folder = GetFileInformationByHandle(earlier, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        CloseHandle(earlier);
        if (same)
            return open_result::is_input;
        if (folder)
            return open_result::failed;
        if (!plain)
            return open_in_place(name, handle_of(input), map);
    }
    if (create_temporary(name, map))
        return open_result::ok;
    // No new file can be made beside it, but the file itself may be writable.
    return open_in_place(name, handle_of(input), map);
}

bool replace_node_map(os_file &map)
{
    temporary_held held;
    bool written = !temporary_exists || FlushFileBuffers(handle_of(map));
    written = CloseHandle(handle_of(map)) && written;
    map.handle = -1;
    if (!temporary_exists)
        return written;
    written = written && MoveFileExA(temporary, destination.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!written)
        DeleteFileA(temporary);
    temporary_exists = false;
    return written;
}

void discard_node_map(os_file &map)
{
    temporary_held held;
    CloseHandle(handle_of(map));
    map.handle = -1;
    if (temporary_exists)
        DeleteFileA(temporary);
    temporary_exists = false;
}
