// Windows, through the wide Win32 calls: names are WTF-8 in the program and
// UTF-16 at each call, so that every name is used as typed, of any length.
#include "system_win32.hpp"
#include "system.hpp"

#include <algorithm>
#include <cstring>
#include <string>

// What the look found: the attributes of the earlier map that a new file
// takes over, and which file the name held, so that every later opening by
// the name can tell that it still holds that file.
struct map_record {
    DWORD earlier_attributes = 0;
    bool missing = false;    // no file had the name: one is only ever made
    bool identified = false; // a file on a disk: its volume and index follow
    DWORD volume = 0;
    std::uint64_t index = 0;
};

// The name of an unfinished file. The file is marked to go when its handle
// closes, so that any end of the process removes it: a crash, a kill, or
// the few seconds Windows gives the console's handler, which therefore
// needs no name of it. Ctrl-C runs that handler on a thread of its own,
// which waits for the lock that holding interrupts takes: the policy holds
// them while the mark is lifted, and until the file is put in place or
// kept.
struct unfinished_record {
    std::wstring path; // as the calls take it
    std::string typed; // as the user would type it, in WTF-8
};

namespace
{

struct section {
    section() { InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
};
section unfinished_lock;

// The attributes a replacing file takes over from the earlier map.
constexpr DWORD kept_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Those a new file in the directory would not have.
constexpr DWORD lost_attributes = FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED;

HANDLE handle_of(os_handle file)
{
    return reinterpret_cast<HANDLE>(file);
}

os_handle handle_from(HANDLE file)
{
    return reinterpret_cast<os_handle>(file);
}

// The length of the WTF-8 sequence at `text`, or 0 where none starts.
std::size_t code_point_length(const unsigned char *text, std::size_t room, unsigned &code)
{
    unsigned c = text[0];
    std::size_t length = c < 0x80   ? 1
                         : c < 0xC2 ? 0
                         : c < 0xE0 ? 2
                         : c < 0xF0 ? 3
                         : c < 0xF5 ? 4
                                    : 0;
    if (length == 0 || length > room)
        return 0;
    code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (text[i] & 0x3F);
    }
    bool shortest = length < 3 || code >= (length == 3 ? 0x800u : 0x10000u);
    return shortest && code <= 0x10FFFF ? length : 0;
}

// UTF-16 writes a code point past 0xFFFF as a pair of surrogates: a high
// one, then a low one.
constexpr bool starts_pair(const wchar_t *text)
{
    return text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
}

constexpr unsigned joined_pair(const wchar_t *text)
{
    return 0x10000 + ((text[0] - 0xD800u) << 10) + (text[1] - 0xDC00u);
}

// Writes `code` as one unit or a pair; returns where it ends.
inline wchar_t *put_utf16(wchar_t *to, unsigned code)
{
    if (code < 0x10000) {
        *to++ = static_cast<wchar_t>(code);
        return to;
    }
    *to++ = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
    *to++ = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    return to;
}

} // namespace

std::string wtf8_from_utf16(const wchar_t *text)
{
    std::string bytes;
    for (; *text != 0; ++text) {
        unsigned code = *text;
        if (starts_pair(text)) {
            code = joined_pair(text);
            ++text;
        }
        if (code < 0x80) {
            bytes += static_cast<char>(code);
            continue;
        }
        constexpr unsigned lead[] = {0, 0xC0, 0xE0, 0xF0};
        int more = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        bytes += static_cast<char>(lead[more] | (code >> (6 * more)));
        for (int i = more - 1; i >= 0; --i)
            bytes += static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
    }
    return bytes;
}

std::wstring utf16_from_wtf8(const char *name)
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(name);
    std::size_t room = std::strlen(name);
    std::wstring text;
    while (room > 0) {
        unsigned code = 0;
        std::size_t length = code_point_length(bytes, room, code);
        if (length == 0)
            return std::wstring();
        wchar_t units[2];
        text.append(units, put_utf16(units, code));
        bytes += length;
        room -= length;
    }
    return text;
}

namespace
{

std::wstring wide(const char *name)
{
    return utf16_from_wtf8(name);
}

bool starts_with(const std::wstring &text, const wchar_t *start)
{
    return text.compare(0, std::wcslen(start), start) == 0;
}

bool is_prefixed(const std::wstring &path)
{
    return starts_with(path, L"\\\\?\\") || starts_with(path, L"\\\\.\\");
}

// The path from the root, or as it is where the system cannot tell.
std::wstring full_path(const std::wstring &path)
{
    DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0)
        return path;
    std::wstring full(need, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), need, &full[0], nullptr);
    if (got == 0 || got >= need)
        return path;
    full.resize(got);
    return full;
}

// The path as the calls take it. Short ones stay as typed; a longer one
// (past what CreateDirectory takes) becomes its full \\?\ form, which has
// no length limit.
std::wstring call_path(const std::wstring &path)
{
    constexpr std::size_t longest_plain = MAX_PATH - 12;
    if (is_prefixed(path))
        return path;
    std::wstring full = full_path(path);
    if (full.size() < longest_plain)
        return path;
    if (is_prefixed(full))
        return full;
    if (starts_with(full, L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Another program holds the file, or a virus scanner or an indexer does
// for a moment.
bool held_by_another(DWORD why)
{
    return why == ERROR_SHARING_VIOLATION || why == ERROR_ACCESS_DENIED ||
           why == ERROR_LOCK_VIOLATION;
}

// What is held for a moment is tried again for about a second.
constexpr int tries_while_held = 20;
constexpr DWORD pause_while_held = 50;

template <typename Attempt>
bool retrying(Attempt attempt)
{
    for (int tries = 1;; ++tries) {
        if (attempt())
            return true;
        DWORD why = GetLastError();
        if (!held_by_another(why) || tries == tries_while_held) {
            SetLastError(why);
            return false;
        }
        Sleep(pause_while_held);
    }
}

HANDLE open_retrying(const std::wstring &path, DWORD access, DWORD sharing, DWORD how, DWORD flags)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    retrying([&] {
        file = CreateFileW(path.c_str(), access, sharing, nullptr, how, flags, nullptr);
        return file != INVALID_HANDLE_VALUE;
    });
    return file;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::uint64_t file_index(const BY_HANDLE_FILE_INFORMATION &info)
{
    return (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

bool same_file(HANDLE file, const os_file &input)
{
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByHandle(file, &info) &&
           info.dwVolumeSerialNumber == input.identity[0] && file_index(info) == input.identity[1];
}

bool is_disk_file(HANDLE file)
{
    return GetFileType(file) == FILE_TYPE_DISK;
}

// Standard output redirected into the map's own file, as `>` or a holder
// of the file may leave it: the console's lines would be written into the
// map. A device both may write is no such file.
bool is_console(HANDLE file)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION console, map;
    return out != nullptr && out != INVALID_HANDLE_VALUE && is_disk_file(out) &&
           is_disk_file(file) && GetFileInformationByHandle(out, &console) &&
           GetFileInformationByHandle(file, &map) &&
           console.dwVolumeSerialNumber == map.dwVolumeSerialNumber &&
           file_index(console) == file_index(map);
}

std::size_t last_part(const std::wstring &path)
{
    std::size_t slash = path.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        return slash + 1;
    // "C:MAP.EM" is in the current directory of drive C.
    return path.size() >= 2 && path[1] == L':' ? 2 : 0;
}

// CON, NUL, COM1 and the rest name a device in every directory, whatever
// extension follows them. Under \\?\ and \\.\ no file's name is a
// device: there a device is what follows the prefix alone (\\.\COM1).
bool is_device_name(std::wstring path)
{
    if (is_prefixed(path))
        return path.find_first_of(L"\\/", 4) == std::wstring::npos;
    if (!path.empty() && path.back() == L':')
        path.pop_back();
    std::wstring base = path.substr(last_part(path));
    base = base.substr(0, base.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (wchar_t &c : base)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$")
        return true;
    if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0))
        return false;
    wchar_t unit = base[3];
    return (unit >= L'1' && unit <= L'9') || unit == 0xB9 || unit == 0xB2 || unit == 0xB3;
}

// \\.\pipe\NAME, or a pipe of another machine: \\HOST\pipe\NAME.
bool is_pipe_name(const std::wstring &path)
{
    std::wstring full = full_path(path);
    if (!starts_with(full, L"\\\\"))
        return false;
    std::size_t host_end = full.find(L'\\', 2);
    if (host_end == std::wstring::npos || full.size() < host_end + 6)
        return false;
    std::wstring share = full.substr(host_end + 1, 5);
    for (wchar_t &c : share)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return share == L"pipe\\";
}

// Opening a pipe, even for no access at all, takes one of its server's
// instances, which may be its only one. Waiting for one only asks whether
// the server is there; one that stays busy fails to open later.
map_kind look_at_pipe(const std::wstring &path)
{
    constexpr DWORD wait_ms = tries_while_held * pause_while_held;
    // Waiting takes the name in its plain form: \\.\pipe\NAME, never \\?\.
    std::wstring plain = full_path(path);
    if (starts_with(plain, L"\\\\?\\"))
        plain[2] = L'.';
    if (WaitNamedPipeW(plain.c_str(), wait_ms) || GetLastError() == ERROR_SEM_TIMEOUT)
        return map_kind::stream;
    return map_kind::unknown;
}

// Where a name holds a colon past its drive, the colon opens the name of a
// stream of a file; npos where it has none.
std::size_t stream_colon(const std::wstring &path)
{
    std::size_t start = is_prefixed(path) ? 4 : 0;
    if (path.size() >= start + 2 && path[start + 1] == L':')
        start += 2;
    std::size_t colon = path.find(L':', start);
    // "NUL:" is the device, as DOS spells it.
    if (colon + 1 == path.size() && is_device_name(path))
        return std::wstring::npos;
    return colon;
}

// Wildcards and the characters no file name may hold.
bool has_wildcard(const std::wstring &path)
{
    std::size_t start = is_prefixed(path) ? 4 : 0;
    for (std::size_t i = start; i < path.size(); ++i)
        if (path[i] < 32 || std::wcschr(L"*?<>\"|", path[i]) != nullptr)
            return true;
    return false;
}

bool write_file(HANDLE file, const char *data, std::size_t size)
{
    while (size > 0) {
        DWORD put = 0;
        DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!WriteFile(file, data, want, &put, nullptr) || put == 0)
            return false;
        data += put;
        size -= put;
    }
    return true;
}

// The length of the UTF-8 sequence at `text`, or 0 where none starts.
std::size_t sequence_length(const unsigned char *text, std::size_t room, unsigned &code)
{
    std::size_t length = code_point_length(text, room, code);
    return code >= 0xD800 && code <= 0xDFFF ? 0 : length;
}

// Text on its way to a console, which takes UTF-16.
class console_text
{
  public:
    explicit console_text(HANDLE console) : console(console) {}

    void add(unsigned code)
    {
        make_room(2);
        count = static_cast<std::size_t>(put_utf16(text + count, code) - text);
    }

    // Bytes in `code_page`, turned a piece at a time, each piece whole
    // characters: a double-byte character's two bytes are turned together.
    void add(UINT code_page, const char *bytes, std::size_t size)
    {
        constexpr std::size_t piece = 256;
        while (size > 0) {
            std::size_t length = 0;
            while (length < size && length < piece) {
                bool lead = IsDBCSLeadByteEx(code_page, static_cast<BYTE>(bytes[length]));
                length += lead && length + 1 < size ? 2 : 1;
            }
            // No code page makes more units than bytes.
            make_room(length);
            int made = MultiByteToWideChar(code_page, 0, bytes, static_cast<int>(length),
                                           text + count, static_cast<int>(length));
            if (made <= 0)
                for (std::size_t i = 0; i < length; ++i)
                    text[count + i] = 0xFFFD;
            count += made > 0 ? static_cast<std::size_t>(made) : length;
            bytes += length;
            size -= length;
        }
    }

    bool flush()
    {
        DWORD put = 0;
        if (count > 0)
            written =
                WriteConsoleW(console, text, static_cast<DWORD>(count), &put, nullptr) && written;
        count = 0;
        return written;
    }

  private:
    void make_room(std::size_t units)
    {
        if (count + units > sizeof text / sizeof text[0])
            flush();
    }

    HANDLE console;
    wchar_t text[1024];
    std::size_t count = 0;
    bool written = true;
};

bool is_utf8(const unsigned char *bytes, std::size_t size)
{
    unsigned code = 0;
    for (std::size_t i = 0, length = 0; i < size; i += length)
        if ((length = sequence_length(bytes + i, size - i, code)) == 0)
            return false;
    return true;
}

// Names are UTF-8. A line that is not UTF-8 throughout holds the
// configuration's own bytes, shown in the console's code page, as DOS showed
// them: turned as a whole, since a double-byte character's second byte may
// look like a letter of its own, and its two bytes like UTF-8.
bool write_console(HANDLE console, const char *data, std::size_t size)
{
    console_text text(console);
    UINT code_page = GetConsoleOutputCP();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size;) {
        const void *line_end = std::memchr(data + i, '\n', size - i);
        std::size_t end =
            line_end != nullptr ? static_cast<const char *>(line_end) - data + 1 : size;
        if (!is_utf8(bytes + i, end - i)) {
            text.add(code_page, data + i, end - i);
            i = end;
            continue;
        }
        while (i < end) {
            unsigned code = 0;
            i += sequence_length(bytes + i, end - i, code);
            text.add(code);
        }
    }
    return text.flush();
}

// How long a name is in UTF-16 units, as NTFS and FAT count, and in UTF-8
// bytes, as the file systems of Unix (and wine on them) count.
struct name_length {
    std::size_t units = 0;
    std::size_t bytes = 0;
};

// The length of the character at `text`, which holds `room` units.
name_length character_length(const wchar_t *text, std::size_t room)
{
    unsigned c = text[0];
    if (room > 1 && starts_pair(text))
        return {2, 4};
    return {1, c < 0x80u ? 1u : c < 0x800u ? 2u : 3u};
}

// The file's name beside the map: ".NAME.XXXXXX". It fits wherever the
// map's name does: as long as the longest name every file system of long
// names holds (255 in both counts), or no longer than the map's own where
// that is longer. A long name's end is left out, never half a character.
std::wstring unfinished_name(const std::wstring &map, unsigned &seed)
{
    constexpr std::size_t longest_everywhere = 255;
    constexpr std::size_t marks = 8; // the dots and the six letters
    std::size_t directory = last_part(map);
    name_length whole;
    for (std::size_t at = directory; at < map.size();) {
        name_length one = character_length(&map[at], map.size() - at);
        whole.units += one.units;
        whole.bytes += one.bytes;
        at += one.units;
    }
    std::size_t unit_room = std::max(whole.units, longest_everywhere) - marks;
    std::size_t byte_room = std::max(whole.bytes, longest_everywhere) - marks;
    name_length kept;
    std::size_t end = directory;
    while (end < map.size()) {
        name_length one = character_length(&map[end], map.size() - end);
        if (kept.units + one.units > unit_room || kept.bytes + one.bytes > byte_room)
            break;
        kept.units += one.units;
        kept.bytes += one.bytes;
        end += one.units;
    }
    std::wstring name = map.substr(0, end);
    name.insert(directory, L".");
    name += L".";
    for (int i = 0; i < 6; ++i) {
        seed = seed * 1103515245u + 12345u;
        name += L"abcdefghijklmnopqrstuvwxyz0123456789"[(seed >> 16) % 36];
    }
    return name;
}

// Whether the file goes when its last handle is closed.
bool set_delete_on_close(HANDLE file, bool go)
{
    FILE_DISPOSITION_INFO disposition = {go};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// Closes an unfinished file, which goes with its handle.
void discard(HANDLE file, const std::wstring &path)
{
    bool marked = set_delete_on_close(file, true);
    CloseHandle(file);
    if (!marked)
        retrying([&] { return DeleteFileW(path.c_str()) != 0; });
}

// Makes the unfinished file, hidden, under the name `place` gives. Deleting
// a file by name marks it the same way: where the mark cannot be set, the
// file could not be removed either, and is not made. The caller holds
// interrupts, so that Ctrl-C finds the file marked or not yet made.
bool make_unfinished(const std::wstring &place, unfinished_file &file)
{
    unsigned seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring typed = unfinished_name(place, seed);
        std::wstring path = call_path(typed);
        HANDLE made = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (made != INVALID_HANDLE_VALUE) {
            if (!set_delete_on_close(made, true)) {
                DWORD why = GetLastError();
                discard(made, path);
                SetLastError(why);
                return false;
            }
            file.handle = handle_from(made);
            file.record = new unfinished_record{path, wtf8_from_utf16(typed.c_str())};
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool set_attributes(HANDLE file, DWORD attributes)
{
    FILE_BASIC_INFO info = {};
    info.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info) != 0;
}

bool set_end(HANDLE file, std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// Writes zeros from `from` to `to`, leaving where the file is written next.
bool fill(HANDLE file, std::uint64_t from, std::uint64_t to)
{
    LARGE_INTEGER zero = {}, next;
    if (!SetFilePointerEx(file, zero, &next, FILE_CURRENT))
        return false;
    static const char zeros[65536] = {};
    bool filled = true;
    for (std::uint64_t at = from; at < to && filled;) {
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD want = to - at < sizeof zeros ? static_cast<DWORD>(to - at) : sizeof zeros;
        DWORD put = 0;
        filled = WriteFile(file, zeros, want, &put, &where) && put == want;
        at += put;
    }
    return SetFilePointerEx(file, next, nullptr, FILE_BEGIN) && filled;
}

// Whether `file`, opened by the map's name, is the file the look found
// there; another program may have moved another file over the name since.
// A name that held no file on a disk is known by nothing else.
bool is_looked_at(HANDLE file, const map_record &seen)
{
    if (!seen.identified)
        return true;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return false;
    if (info.dwVolumeSerialNumber == seen.volume && file_index(info) == seen.index)
        return true;
    // No cause the program could name.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

// What the name of a map that exists stands for.
map_kind look_at_existing(HANDLE earlier, const std::wstring &path, const os_file &input,
                          map_record &seen)
{
    if (same_file(earlier, input))
        return map_kind::is_input;
    if (is_console(earlier))
        return map_kind::is_console;
    if (!is_disk_file(earlier))
        return map_kind::stream;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(earlier, &info))
        return map_kind::unknown;
    seen.identified = true;
    seen.volume = info.dwVolumeSerialNumber;
    seen.index = file_index(info);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return map_kind::directory;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return map_kind::read_only;
    seen.earlier_attributes = info.dwFileAttributes & kept_attributes;
    // Whether this user may write it, and whether another program holds it
    // so that it cannot be replaced but may still be written.
    HANDLE writable = open_retrying(path, GENERIC_WRITE, share_all, OPEN_EXISTING, 0);
    if (writable == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_ACCESS_DENIED ? map_kind::read_only : map_kind::unknown;
    CloseHandle(writable);
    HANDLE replaceable = open_retrying(path, DELETE, share_all, OPEN_EXISTING, 0);
    if (replaceable == INVALID_HANDLE_VALUE)
        return map_kind::only_itself;
    CloseHandle(replaceable);
    if (info.nNumberOfLinks > 1 || (info.dwFileAttributes & lost_attributes))
        return map_kind::only_itself;
    return map_kind::plain;
}

class win32_file_system final : public file_system
{
  public:
    map_kind look_at_map(map_look &look, const os_file &input) override
    {
        forget(look);
        look.record = new map_record;
        std::wstring typed = wide(look.name);
        if (typed.empty() || has_wildcard(typed))
            return map_kind::invalid_name;
        if (is_pipe_name(typed))
            return look_at_pipe(typed);
        std::size_t colon = stream_colon(typed);
        if (colon != std::wstring::npos) {
            // A stream of the configuration is the configuration; any other
            // stream is no file the map can be.
            HANDLE file = CreateFileW(call_path(typed.substr(0, colon)).c_str(), 0, share_all,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            bool same = file != INVALID_HANDLE_VALUE && same_file(file, input);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
            return same ? map_kind::is_input : map_kind::invalid_name;
        }
        std::wstring path = call_path(typed);
        // Asking for no access at all opens even a file others hold, and a
        // device, which has no attributes to ask for.
        HANDLE earlier = CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (earlier == INVALID_HANDLE_VALUE) {
            DWORD why = GetLastError();
            look.record->missing = why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND;
            return look.record->missing ? map_kind::missing : map_kind::unknown;
        }
        map_kind kind = look_at_existing(earlier, path, input, *look.record);
        CloseHandle(earlier);
        return kind;
    }

    void forget(map_look &look) override
    {
        delete look.record;
        look.record = nullptr;
    }

    bool make_beside(const map_look &look, unfinished_file &file) override
    {
        return make_unfinished(wide(look.name), file);
    }

    bool make_staging(const map_look &look, unfinished_file &file) override
    {
        if (make_beside(look, file))
            return true;
        const char *name = look.name;
        wchar_t directory[MAX_PATH + 1];
        DWORD length = GetTempPathW(MAX_PATH + 1, directory);
        if (length == 0 || length > MAX_PATH)
            return false;
        std::wstring map = wide(name);
        return make_unfinished(directory + map.substr(last_part(map)), file);
    }

    // Opens without cutting, so that the file can be checked first, and
    // only the file that was looked at: a map that the look found missing
    // is made, and never one that another program made meanwhile.
    open_result open_in_place(const map_look &look, const os_file &input, os_handle &file) override
    {
        const map_record &seen = *look.record;
        DWORD how = seen.missing ? CREATE_NEW : OPEN_EXISTING;
        // Shared as the programs that hold the map open may share it.
        HANDLE opened = open_retrying(call_path(wide(look.name)), GENERIC_WRITE, share_all, how, 0);
        if (opened == INVALID_HANDLE_VALUE)
            return open_result::failed;
        if (!is_looked_at(opened, seen)) {
            DWORD why = GetLastError();
            CloseHandle(opened);
            SetLastError(why);
            return open_result::failed;
        }
        if (same_file(opened, input) || is_console(opened)) {
            bool input_itself = same_file(opened, input);
            CloseHandle(opened);
            return input_itself ? open_result::is_input : open_result::is_console;
        }
        file = handle_from(opened);
        return open_result::ok;
    }

    bool write(os_handle file, const char *data, std::size_t size) override
    {
        return write_file(handle_of(file), data, size);
    }

    bool still_named(os_handle file, const map_look &look) override
    {
        const char *name = look.name;
        HANDLE now = CreateFileW(call_path(wide(name)).c_str(), 0, share_all, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (now == INVALID_HANDLE_VALUE)
            return false;
        BY_HANDLE_FILE_INFORMATION held, named;
        bool same = GetFileInformationByHandle(handle_of(file), &held) &&
                    GetFileInformationByHandle(now, &named) &&
                    held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                    held.nFileIndexHigh == named.nFileIndexHigh &&
                    held.nFileIndexLow == named.nFileIndexLow;
        CloseHandle(now);
        return same;
    }

    std::ptrdiff_t read_map(const map_look &look, std::size_t offset, char *data,
                            std::size_t size) override
    {
        HANDLE map = CreateFileW(call_path(wide(look.name)).c_str(), GENERIC_READ, share_all,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        if (map == INVALID_HANDLE_VALUE)
            return -1;
        std::ptrdiff_t got = -1;
        if (is_looked_at(map, *look.record))
            got = read_at(handle_from(map), offset, data, size);
        CloseHandle(map);
        return got;
    }

    std::ptrdiff_t read_at(os_handle file, std::uint64_t offset, char *data,
                           std::size_t size) override
    {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (ReadFile(handle_of(file), data, want, &got, &at))
            return static_cast<std::ptrdiff_t>(got);
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }

    // One byte far past any map's end: the runs agree on it, and readers of
    // the map are not kept out.
    bool lock(os_handle file) override
    {
        OVERLAPPED at = {};
        at.OffsetHigh = 0x7FFFFFFF;
        return LockFileEx(handle_of(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
    }

    // Sets the room aside without moving the end of the file. Where the
    // system cannot (wine), the file is made as long, its new bytes written
    // for real, as a sparse end would hold nothing, and cut back if that
    // fails: the caller holds interrupts, so that Ctrl-C never leaves those
    // bytes after the earlier map.
    bool reserve(os_handle file, std::uint64_t size) override
    {
        HANDLE handle = handle_of(file);
        FILE_STANDARD_INFO now;
        if (!GetFileInformationByHandleEx(handle, FileStandardInfo, &now, sizeof now))
            return false;
        std::uint64_t earlier = static_cast<std::uint64_t>(now.EndOfFile.QuadPart);
        if (earlier >= size)
            return true;
        FILE_ALLOCATION_INFO room;
        room.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
        if (SetFileInformationByHandle(handle, FileAllocationInfo, &room, sizeof room) &&
            GetFileInformationByHandleEx(handle, FileStandardInfo, &now, sizeof now) &&
            static_cast<std::uint64_t>(now.AllocationSize.QuadPart) >= size)
            return true;
        if (GetLastError() == ERROR_DISK_FULL)
            return false;
        if (fill(handle, earlier, size))
            return true;
        set_end(handle, earlier);
        return false;
    }

    bool cut(os_handle file, std::uint64_t size) override
    {
        return !is_disk_file(handle_of(file)) || set_end(handle_of(file), size);
    }

    // Devices and pipes have no disk to reach.
    bool flush(os_handle file) override
    {
        return !is_disk_file(handle_of(file)) || FlushFileBuffers(handle_of(file));
    }

    bool close(os_handle file) override { return CloseHandle(handle_of(file)) != 0; }

    // The new file takes the earlier map's attributes, and its name, while
    // still open: a map that cannot be replaced stays open for copying. It
    // is shown and kept from going with its handle only for each try at the
    // move itself: a process ended between the tries leaves nothing.
    put_result put_in_place(unfinished_file &file, const map_look &look) override
    {
        const char *name = look.name;
        HANDLE handle = handle_of(file.handle);
        std::wstring path = call_path(wide(name));
        // A changed file is one to back up, as Windows marks it.
        DWORD attributes = look.record->earlier_attributes | FILE_ATTRIBUTE_ARCHIVE;
        for (int tries = 1;; ++tries) {
            if (set_attributes(handle, attributes) && set_delete_on_close(handle, false) &&
                MoveFileExW(file.record->path.c_str(), path.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                CloseHandle(handle);
                forget(file);
                return put_result::ok;
            }
            DWORD why = GetLastError();
            bool unfinished_again =
                set_delete_on_close(handle, true) && set_attributes(handle, FILE_ATTRIBUTE_HIDDEN);
            if (!unfinished_again || !held_by_another(why))
                break;
            if (tries == tries_while_held)
                return put_result::refused;
            Sleep(pause_while_held);
        }
        remove(file);
        return put_result::failed;
    }

    // Windows has no flush of a directory: MoveFileEx's write-through has
    // already brought the new name to the disk.
    bool flush_directory(const map_look &) override { return true; }

    void remove(unfinished_file &file) override
    {
        discard(handle_of(file.handle), file.record->path);
        forget(file);
    }

    const char *keep(unfinished_file &file) override
    {
        HANDLE handle = handle_of(file.handle);
        set_delete_on_close(handle, false);
        set_attributes(handle, FILE_ATTRIBUTE_ARCHIVE);
        CloseHandle(handle);
        kept = file.record->typed;
        forget(file);
        return kept.c_str();
    }

    void hold_interrupts(bool hold) override
    {
        if (hold)
            EnterCriticalSection(&unfinished_lock.lock);
        else
            LeaveCriticalSection(&unfinished_lock.lock);
    }

  private:
    std::string kept; // the name of the file keep kept

    // The file's handle is closed, or is about to be: its record goes.
    static void forget(unfinished_file &file)
    {
        delete file.record;
        file = unfinished_file{};
    }
};

win32_file_system files;

} // namespace

// Ctrl-C, Ctrl-Break and the console closing: the run ends with a status a
// batch file can test, and its unfinished file goes with the handles. A map
// being copied in place holds the lock, so the handler waits until it is
// whole.
BOOL WINAPI end_on_console_break(DWORD)
{
    EnterCriticalSection(&unfinished_lock.lock);
    ExitProcess(130);
}

std::ptrdiff_t os_file::read(char *data, std::size_t size)
{
    DWORD got = 0;
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    if (ReadFile(handle_of(handle), data, want, &got, nullptr))
        return static_cast<std::ptrdiff_t>(got);
    // A pipe whose writer has gone, or whose server let it go, is at its end.
    DWORD why = GetLastError();
    return why == ERROR_BROKEN_PIPE || why == ERROR_PIPE_NOT_CONNECTED ? 0 : -1;
}

bool os_file::write(const char *data, std::size_t size)
{
    DWORD mode;
    if (GetConsoleMode(handle_of(handle), &mode))
        return write_console(handle_of(handle), data, size);
    return write_file(handle_of(handle), data, size);
}

// Not named in every SDK's headers.
constexpr DWORD disk_quota_exceeded = 1295;

os_cause last_failure()
{
    switch (GetLastError()) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return os_cause::disk_full;
    case disk_quota_exceeded:
        return os_cause::quota;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
        return os_cause::io_error;
    case ERROR_FILE_TOO_LARGE:
        return os_cause::too_large;
    case ERROR_TOO_MANY_OPEN_FILES:
        return os_cause::no_handles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
        return os_cause::not_allowed;
    case ERROR_FILENAME_EXCED_RANGE:
        return os_cause::name_too_long;
    default:
        return os_cause::unknown;
    }
}

void start_process()
{
    SetConsoleCtrlHandler(end_on_console_break, TRUE);
}

const platform_ways this_platform = {line_ends::crlf, true, false};

os_file console_file()
{
    os_file console;
    console.handle = handle_from(GetStdHandle(STD_OUTPUT_HANDLE));
    return console;
}

bool console_is_terminal()
{
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Deny-none: others may read, write, rename and delete the configuration
// meanwhile. A directory does not open without backup semantics; a device
// is refused by its name, before it is opened: a port would only wait.
bool open_input(const char *name, os_file &file)
{
    std::wstring typed = wide(name);
    if (typed.empty() || is_device_name(typed))
        return false;
    HANDLE in = open_retrying(call_path(typed), GENERIC_READ, share_all, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN);
    if (in == INVALID_HANDLE_VALUE) {
        // A directory is denied as if it were not allowed: it is no file.
        DWORD attributes = GetFileAttributesW(call_path(typed).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            SetLastError(ERROR_DIRECTORY);
        return false;
    }
    if (GetFileType(in) == FILE_TYPE_CHAR) {
        CloseHandle(in);
        return false;
    }
    file.handle = handle_from(in);
    // A pipe has no identity, and no name the map could have.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(in, &info)) {
        file.identity[0] = info.dwVolumeSerialNumber;
        file.identity[1] = file_index(info);
    }
    return true;
}

bool console_writes(const os_file &file)
{
    return is_console(handle_of(file.handle));
}

void close_file(os_file &file)
{
    CloseHandle(handle_of(file.handle));
    file.handle = no_file;
}

file_system &os_file_system()
{
    return files;
}
