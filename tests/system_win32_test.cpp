// The Win32 answers under the node map's policy, on real files: sharing,
// what a name stands for, attributes, waiting out a program that holds a
// file for a moment, the staged copy's calls, names that are no UTF-16, and
// the unfinished file going however the process ends.
#include "system.hpp"
#include "system_win32.hpp"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace
{

// The look at a name that the calls on it work from, as the policy keeps
// it: looked at once, when first asked for, and given to every later call.
map_look &look(const std::string &name)
{
    static std::map<std::string, map_look> looks;
    auto at = looks.try_emplace(name).first;
    at->second.name = at->first.c_str();
    if (at->second.record == nullptr)
        os_file_system().look_at_map(at->second, os_file{});
    return at->second;
}

std::string contents(const char *name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void put(const char *name, const std::string &bytes)
{
    SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL);
    std::ofstream(name, std::ios::binary) << bytes;
}

bool exists(const char *name)
{
    return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

// The files a run left beside NAME.
std::string left_beside(const std::string &name)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(("." + name + ".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return "";
    std::string names;
    do
        names += std::string(found.cFileName) + " ";
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

// Wine calls a file whose name starts with a dot hidden, unless told to
// show its attributes (as windows.sh tells it).
bool dot_files_show_attributes()
{
    put(".plain-dot.tmp", "");
    bool shown = !(GetFileAttributesA(".plain-dot.tmp") & FILE_ATTRIBUTE_HIDDEN);
    DeleteFileA(".plain-dot.tmp");
    return shown;
}

// What an earlier run of these tests left, so that each starts clean.
void clear_beside(const std::string &name)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(("." + name + ".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        SetFileAttributesA(found.cFileName, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Another program holding FILE open with every access, sharing `sharing`,
// until it is let go.
struct holder {
    holder(const char *name, DWORD sharing)
        : file(CreateFileA(name, GENERIC_READ | GENERIC_WRITE | DELETE, sharing, nullptr,
                           OPEN_EXISTING, 0, nullptr))
    {
    }
    ~holder() { let_go(); }
    void let_go()
    {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    // As a virus scanner does, a moment after the run started.
    std::thread let_go_after(int ms)
    {
        return std::thread([this, ms] {
            Sleep(static_cast<DWORD>(ms));
            let_go();
        });
    }
    HANDLE file;
};

struct opened_input {
    explicit opened_input(const char *name) { opened = open_input(name, file); }
    ~opened_input()
    {
        if (opened)
            close_file(file);
    }
    os_file file;
    bool opened = false;
};

TEST(system_win32, config_is_shared_with_writers_and_deleters)
{
    const char *name = "shared-config.tmp";
    put(name, "site a 1:1/1\r\n");
    put("other.tmp", "");
    holder writer(name, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_NE(writer.file, INVALID_HANDLE_VALUE);

    opened_input input(name);
    ASSERT_TRUE(input.opened) << "refused while another program has it open";
    char bytes[32] = {};
    EXPECT_EQ(input.file.read(bytes, sizeof bytes), 14);
    EXPECT_EQ(std::string(bytes), "site a 1:1/1\r\n");

    file_system &files = os_file_system();
    EXPECT_EQ(files.look_at_map(look(name), input.file), map_kind::is_input);
    EXPECT_EQ(files.look_at_map(look("SHARED-CONFIG.TMP"), input.file), map_kind::is_input);
    EXPECT_EQ(files.look_at_map(look("shared-config.tmp:extra"), input.file), map_kind::is_input);
    EXPECT_EQ(files.look_at_map(look("shared-config.tmp::$DATA"), input.file), map_kind::is_input);
    EXPECT_EQ(files.look_at_map(look("other.tmp:extra"), input.file), map_kind::invalid_name);
    writer.let_go();
    DeleteFileA(name);
    DeleteFileA("other.tmp");
}

TEST(system_win32, names_come_back_unit_for_unit_lone_surrogates_too)
{
    struct row {
        const wchar_t *name;
        const char *bytes;
    } rows[] = {
        {L"map.em", "map.em"},
        {L"caf\u00e9.em", "caf\xC3\xA9.em"},
        {L"\u5730\u56f3", "\xE5\x9C\xB0\xE5\x9B\xB3"},
        {L"\xD83D\xDDFA.em", "\xF0\x9F\x97\xBA.em"},
        {L"a\xD800.em", "a\xED\xA0\x80.em"},
        {L"\xDC00", "\xED\xB0\x80"},
        {L"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
        {L"end\xDBFF", "end\xED\xAF\xBF"},
    };
    for (const row &r : rows) {
        EXPECT_EQ(wtf8_from_utf16(r.name), r.bytes) << r.bytes;
        EXPECT_EQ(utf16_from_wtf8(r.bytes), r.name) << r.bytes;
    }
    // Bytes no name from the command line has are refused, not guessed at.
    for (const char *bytes : {"caf\xE9.em", "\xFF", "\xC0\x80", "a\xED\xA0", "\xF4\x90\x80\x80"})
        EXPECT_EQ(utf16_from_wtf8(bytes), L"") << bytes;
}

TEST(system_win32, devices_are_no_configuration)
{
    CreateDirectoryA("devices.tmp", nullptr);
    for (const char *name : {"NUL", "nul.txt", "con", "CON.cfg", "aux", "prn", "com1", "COM9.CFG",
                             "lpt1", "nul:", "devices.tmp\\nul.cfg", "nul .cfg"}) {
        os_file file;
        EXPECT_FALSE(open_input(name, file)) << name;
    }
    put("devices.tmp\\nullish.cfg", "");
    opened_input plain("devices.tmp\\nullish.cfg");
    EXPECT_TRUE(plain.opened);
    if (plain.opened)
        close_file(plain.file);
    plain.opened = false;
    DeleteFileA("devices.tmp\\nullish.cfg");

    // Under \\?\ and \\.\ a name is a file's; a device is only the
    // prefix and its own name.
    char full[MAX_PATH];
    ASSERT_NE(GetFullPathNameA("devices.tmp", MAX_PATH, full, nullptr), 0u);
    std::string file_name = "\\\\?\\" + std::string(full) + "\\nul.txt";
    put(file_name.c_str(), "site a 1:1/1\r\n");
    for (const char *prefix : {"\\\\?\\", "\\\\.\\"}) {
        std::string name = prefix + std::string(full) + "\\nul.txt";
        opened_input file(name.c_str());
        EXPECT_TRUE(file.opened) << name;
    }
    for (const char *name : {"\\\\?\\NUL", "\\\\.\\nul", "\\\\.\\COM1", "\\\\?\\CON"}) {
        os_file file;
        EXPECT_FALSE(open_input(name, file)) << name;
    }
    DeleteFileA(file_name.c_str());
    RemoveDirectoryA("devices.tmp");
}

TEST(system_win32, what_the_map_name_stands_for)
{
    put("look.cfg", "");
    opened_input input("look.cfg");
    ASSERT_TRUE(input.opened);
    put("plain.tmp", "earlier\r\n");
    put("fixed.tmp", "earlier\r\n");
    SetFileAttributesA("fixed.tmp", FILE_ATTRIBUTE_READONLY);
    put("linked.tmp", "earlier\r\n");
    DeleteFileA("other-name.tmp");
    ASSERT_TRUE(CreateHardLinkA("other-name.tmp", "linked.tmp", nullptr));
    CreateDirectoryA("folder.tmp", nullptr);

    struct row {
        const char *name;
        map_kind kind;
    } rows[] = {
        {"missing.tmp", map_kind::missing},
        {"no-folder.tmp\\map.tmp", map_kind::missing},
        {"plain.tmp", map_kind::plain},
        {"folder.tmp", map_kind::directory},
        {"fixed.tmp", map_kind::read_only},
        {"linked.tmp", map_kind::only_itself},
        {"nul", map_kind::stream},
        {"NUL.em", map_kind::stream},
        {"", map_kind::invalid_name},
        {"*.tmp", map_kind::invalid_name},
        {"plain?.tmp", map_kind::invalid_name},
        {"a<b.tmp", map_kind::invalid_name},
        {"plain.tmp:stream", map_kind::invalid_name},
    };
    for (const row &r : rows)
        EXPECT_EQ(os_file_system().look_at_map(look(r.name), input.file), r.kind) << r.name;
    EXPECT_EQ(contents("plain.tmp"), "earlier\r\n");

    SetFileAttributesA("fixed.tmp", FILE_ATTRIBUTE_NORMAL);
    for (const char *name : {"plain.tmp", "fixed.tmp", "linked.tmp", "other-name.tmp"})
        DeleteFileA(name);
    RemoveDirectoryA("folder.tmp");
}

// Standard output pointed at a file for the length of a test.
struct output_on {
    explicit output_on(HANDLE file) : earlier(GetStdHandle(STD_OUTPUT_HANDLE))
    {
        SetStdHandle(STD_OUTPUT_HANDLE, file);
    }
    ~output_on() { SetStdHandle(STD_OUTPUT_HANDLE, earlier); }
    HANDLE earlier;
};

// Redirected into the map's own file, by any of its names, the console
// would write into the map: refused at the look, and where the name comes
// to stand for it later, at the open. A device is written all the same.
TEST(system_win32, the_console_s_own_file_is_no_map)
{
    put("console.cfg", "");
    opened_input input("console.cfg");
    ASSERT_TRUE(input.opened);
    put("console.tmp", "earlier\r\n");
    DeleteFileA("console-link.tmp");
    ASSERT_TRUE(CreateHardLinkA("console-link.tmp", "console.tmp", nullptr));
    put("other.tmp", "earlier\r\n");
    file_system &files = os_file_system();
    HANDLE out = CreateFileA("console.tmp", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    {
        output_on redirected(out);
        for (const char *name : {"console.tmp", "CONSOLE.TMP", "console-link.tmp"}) {
            EXPECT_EQ(files.look_at_map(look(name), input.file), map_kind::is_console) << name;
            os_handle file = no_file;
            EXPECT_EQ(files.open_in_place(look(name), input.file, file), open_result::is_console)
                << name;
        }
        EXPECT_EQ(files.look_at_map(look("other.tmp"), input.file), map_kind::plain);
    }
    CloseHandle(out);
    HANDLE device = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    {
        output_on redirected(device);
        EXPECT_EQ(files.look_at_map(look("NUL"), input.file), map_kind::stream);
        os_handle file = no_file;
        ASSERT_EQ(files.open_in_place(look("NUL"), input.file, file), open_result::ok);
        files.close(file);
    }
    CloseHandle(device);
    EXPECT_EQ(contents("console.tmp"), "earlier\r\n");
    for (const char *name : {"console.tmp", "console-link.tmp", "other.tmp"})
        DeleteFileA(name);
}

// A pipe's server may have one instance only: the look must leave it to
// the open that writes the map.
TEST(system_win32, looking_at_a_pipe_leaves_its_one_instance)
{
    put("pipe.cfg", "");
    opened_input input("pipe.cfg");
    ASSERT_TRUE(input.opened);
    const char *name = "\\\\.\\pipe\\talwick-look";
    HANDLE server = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                     4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    file_system &files = os_file_system();
    EXPECT_EQ(files.look_at_map(look(name), input.file), map_kind::stream);
    EXPECT_EQ(files.look_at_map(look("//./PIPE/talwick-look"), input.file), map_kind::stream);
    os_handle file = no_file;
    ASSERT_EQ(files.open_in_place(look(name), input.file, file), open_result::ok)
        << "the look took the instance: error " << GetLastError();
    EXPECT_TRUE(files.write(file, "1=a\r\n", 5));
    char bytes[8] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(server, bytes, sizeof bytes, &got, nullptr));
    EXPECT_EQ(std::string(bytes, got), "1=a\r\n");
    files.close(file);
    CloseHandle(server);
    EXPECT_EQ(files.look_at_map(look("\\\\.\\pipe\\talwick-none"), input.file), map_kind::unknown);
}

// A server that lets its client go has given all it had.
TEST(system_win32, a_pipe_whose_server_lets_go_is_at_its_end)
{
    const char *name = "\\\\.\\pipe\\talwick-give";
    HANDLE server = CreateNamedPipeA(name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                     4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE read_all = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::thread serving([&] {
        ConnectNamedPipe(server, nullptr);
        DWORD put = 0;
        WriteFile(server, "site a 1:1/1\r\n", 14, &put, nullptr);
        WaitForSingleObject(read_all, 5000);
        DisconnectNamedPipe(server);
    });
    os_file input;
    ASSERT_TRUE(open_input(name, input));
    char bytes[32] = {};
    std::size_t have = 0;
    while (have < 14) {
        std::ptrdiff_t got = input.read(bytes + have, sizeof bytes - have);
        ASSERT_GT(got, 0);
        have += static_cast<std::size_t>(got);
    }
    SetEvent(read_all);
    serving.join();
    EXPECT_EQ(input.read(bytes, sizeof bytes), 0) << "error " << GetLastError();
    close_file(input);
    CloseHandle(server);
    CloseHandle(read_all);
}

TEST(system_win32, a_map_held_open_is_found_before_the_conversion)
{
    put("held.cfg", "");
    opened_input input("held.cfg");
    ASSERT_TRUE(input.opened);
    put("held.tmp", "earlier\r\n");
    file_system &files = os_file_system();
    {
        // Writable, but not to be replaced: only its own file can hold it.
        holder other("held.tmp", FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_NE(other.file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(files.look_at_map(look("held.tmp"), input.file), map_kind::only_itself);
    }
    {
        holder other("held.tmp", FILE_SHARE_READ);
        ASSERT_NE(other.file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(files.look_at_map(look("held.tmp"), input.file), map_kind::unknown);
    }
    {
        // Held for a moment only, it is waited for.
        holder other("held.tmp", 0);
        ASSERT_NE(other.file, INVALID_HANDLE_VALUE);
        std::thread later = other.let_go_after(300);
        EXPECT_EQ(files.look_at_map(look("held.tmp"), input.file), map_kind::plain);
        later.join();
    }
    DeleteFileA("held.tmp");
}

TEST(system_win32, new_map_is_hidden_until_it_replaces_the_earlier_one_with_its_attributes)
{
    put("attr.cfg", "");
    opened_input input("attr.cfg");
    ASSERT_TRUE(input.opened);
    put("attr.tmp", "earlier\r\n");
    clear_beside("attr.tmp");
    SetFileAttributesA("attr.tmp", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    file_system &files = os_file_system();
    ASSERT_EQ(files.look_at_map(look("attr.tmp"), input.file), map_kind::plain);

    unfinished_file file;
    ASSERT_TRUE(files.make_beside(look("attr.tmp"), file));
    ASSERT_TRUE(files.write(file.handle, "new\r\n", 5));
    ASSERT_TRUE(files.flush(file.handle));
    EXPECT_EQ(contents("attr.tmp"), "earlier\r\n") << "replaced before it was complete";
    EXPECT_NE(left_beside("attr.tmp"), "");
    ASSERT_EQ(files.put_in_place(file, look("attr.tmp")), put_result::ok);
    EXPECT_EQ(contents("attr.tmp"), "new\r\n");
    DWORD kept = GetFileAttributesA("attr.tmp");
    EXPECT_TRUE(kept & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(kept & FILE_ATTRIBUTE_SYSTEM);
    EXPECT_EQ(left_beside("attr.tmp"), "");

    // A new map is not hidden, and an abandoned one leaves nothing.
    DeleteFileA("fresh.tmp");
    ASSERT_EQ(files.look_at_map(look("fresh.tmp"), input.file), map_kind::missing);
    clear_beside("fresh.tmp");
    ASSERT_TRUE(files.make_beside(look("fresh.tmp"), file));
    ASSERT_EQ(files.put_in_place(file, look("fresh.tmp")), put_result::ok);
    EXPECT_FALSE(GetFileAttributesA("fresh.tmp") & FILE_ATTRIBUTE_HIDDEN);
    ASSERT_TRUE(files.make_beside(look("fresh.tmp"), file));
    files.remove(file);
    EXPECT_EQ(left_beside("fresh.tmp"), "");

    SetFileAttributesA("attr.tmp", FILE_ATTRIBUTE_NORMAL);
    DeleteFileA("attr.tmp");
    DeleteFileA("fresh.tmp");
}

TEST(system_win32, replacing_waits_out_a_program_that_holds_the_map_for_a_moment)
{
    put("busy.cfg", "");
    opened_input input("busy.cfg");
    ASSERT_TRUE(input.opened);
    put("busy.tmp", "earlier\r\n");
    clear_beside("busy.tmp");
    file_system &files = os_file_system();
    ASSERT_EQ(files.look_at_map(look("busy.tmp"), input.file), map_kind::plain);
    unfinished_file file;
    ASSERT_TRUE(files.make_beside(look("busy.tmp"), file));
    ASSERT_TRUE(files.write(file.handle, "new\r\n", 5));

    holder scanner("busy.tmp", 0);
    ASSERT_NE(scanner.file, INVALID_HANDLE_VALUE);
    std::thread later = scanner.let_go_after(300);
    EXPECT_EQ(files.put_in_place(file, look("busy.tmp")), put_result::ok);
    later.join();
    EXPECT_EQ(contents("busy.tmp"), "new\r\n");
    EXPECT_EQ(left_beside("busy.tmp"), "");
    DeleteFileA("busy.tmp");
}

// The files a run left beside the map NAME, a name of any script.
std::wstring left_beside(const std::wstring &name)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L".*", &found);
    std::wstring names;
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::wstring file = found.cFileName;
        if (file.compare(0, 5, L"." + name.substr(0, 4)) == 0)
            names += file + L" ";
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Names as long as the file system holds, in UTF-16 units (NTFS) or in
// UTF-8 bytes (the Unix file system under wine): the new file's name fits
// wherever the map's does, so that the map can be replaced.
TEST(system_win32, the_new_file_s_name_fits_where_the_map_s_does)
{
    struct row {
        const char *script;
        std::wstring name;
    } rows[] = {
        {"255 ASCII", std::wstring(255, L'a')},
        {"85 of three bytes", std::wstring(85, L'\u5730')},
        {"127 of two bytes", std::wstring(127, L'\u00e9')},
        {"63 pairs",
         [] {
             std::wstring pairs;
             for (int i = 0; i < 63; ++i)
                 pairs += L"\xD83D\xDDFA";
             return pairs;
         }()},
        {"250 ASCII, then a pair", std::wstring(250, L'b') + L"\xD83D\xDDFA"},
    };
    put("long.cfg", "");
    opened_input input("long.cfg");
    ASSERT_TRUE(input.opened);
    file_system &files = os_file_system();
    for (const row &r : rows) {
        std::string name = wtf8_from_utf16(r.name.c_str());
        HANDLE earlier =
            CreateFileW(r.name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        // Wine without a UTF-8 locale holds ASCII names only; windows.sh
        // tries these in one.
        bool ascii = r.name.find_first_not_of(L'a') == std::wstring::npos;
        if (earlier == INVALID_HANDLE_VALUE && !ascii) {
            std::printf("not tried, the disk holds no such name here: %s\n", r.script);
            continue;
        }
        ASSERT_NE(earlier, INVALID_HANDLE_VALUE) << r.script;
        CloseHandle(earlier);
        ASSERT_EQ(files.look_at_map(look(name.c_str()), input.file), map_kind::plain) << r.script;
        unfinished_file file;
        ASSERT_TRUE(files.make_beside(look(name.c_str()), file)) << r.script;
        ASSERT_TRUE(files.write(file.handle, "new\r\n", 5));
        ASSERT_TRUE(files.flush(file.handle));
        EXPECT_EQ(files.put_in_place(file, look(name.c_str())), put_result::ok) << r.script;
        EXPECT_EQ(left_beside(r.name), L"") << r.script;
        DeleteFileW(r.name.c_str());
        // A map not there yet is made as well.
        ASSERT_EQ(files.look_at_map(look(name.c_str()), input.file), map_kind::missing) << r.script;
        ASSERT_TRUE(files.make_beside(look(name.c_str()), file)) << r.script;
        EXPECT_EQ(files.put_in_place(file, look(name.c_str())), put_result::ok) << r.script;
        EXPECT_TRUE(DeleteFileW(r.name.c_str())) << r.script;
    }
}

TEST(system_win32, staged_copy_calls)
{
    put("stage.cfg", "");
    opened_input input("stage.cfg");
    ASSERT_TRUE(input.opened);
    put("stage.tmp", "earlier map\r\n");
    clear_beside("stage.tmp");
    file_system &files = os_file_system();

    unfinished_file staging;
    ASSERT_TRUE(files.make_staging(look("stage.tmp"), staging));
    const std::string map = "10=alpha.beta\r\n12=gamma.beta\r\n";
    ASSERT_TRUE(files.write(staging.handle, map.data(), map.size()));
    char bytes[64] = {};
    EXPECT_EQ(files.read_at(staging.handle, 3, bytes, sizeof bytes),
              std::ptrdiff_t(map.size() - 3));
    EXPECT_EQ(std::string(bytes), map.substr(3));
    EXPECT_EQ(files.read_at(staging.handle, map.size(), bytes, sizeof bytes), 0);

    os_handle target = no_file;
    ASSERT_EQ(files.open_in_place(look("stage.tmp"), input.file, target), open_result::ok);
    EXPECT_EQ(files.open_in_place(look("stage.cfg"), input.file, target), open_result::is_input);
    ASSERT_TRUE(files.lock(target));
    // A second run waits for the lock.
    HANDLE other = CreateFileA("stage.tmp", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    OVERLAPPED at = {};
    at.OffsetHigh = 0x7FFFFFFF;
    EXPECT_FALSE(
        LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    CloseHandle(other);

    ASSERT_TRUE(files.reserve(target, map.size()));
    EXPECT_EQ(contents("stage.tmp").substr(0, 13), "earlier map\r\n") << "reserving changed it";
    ASSERT_TRUE(files.write(target, map.data(), map.size()));
    ASSERT_TRUE(files.cut(target, map.size()));
    ASSERT_TRUE(files.flush(target));
    ASSERT_TRUE(files.close(target));
    EXPECT_EQ(contents("stage.tmp"), map);

    // A shorter map leaves none of the longer one behind.
    ASSERT_EQ(files.open_in_place(look("stage.tmp"), input.file, target), open_result::ok);
    ASSERT_TRUE(files.write(target, "1=a\r\n", 5));
    ASSERT_TRUE(files.cut(target, 5));
    ASSERT_TRUE(files.close(target));
    EXPECT_EQ(contents("stage.tmp"), "1=a\r\n");

    const char *kept = files.keep(staging);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(contents(kept), map);
    if (dot_files_show_attributes()) {
        EXPECT_FALSE(GetFileAttributesA(kept) & FILE_ATTRIBUTE_HIDDEN) << "kept out of sight";
    }
    DeleteFileA(kept);
    DeleteFileA("stage.tmp");
}

// Refused its place, the new file is copied in later; until then it still
// goes with its handle.
TEST(system_win32, a_refused_new_map_still_goes_with_its_handle)
{
    put("refused.tmp", "earlier\r\n");
    clear_beside("refused.tmp");
    file_system &files = os_file_system();
    unfinished_file file;
    ASSERT_TRUE(files.make_beside(look("refused.tmp"), file));
    ASSERT_TRUE(files.write(file.handle, "new\r\n", 5));
    {
        holder other("refused.tmp", 0);
        ASSERT_NE(other.file, INVALID_HANDLE_VALUE);
        ASSERT_EQ(files.put_in_place(file, look("refused.tmp")), put_result::refused);
    }
    EXPECT_NE(left_beside("refused.tmp"), "");
    CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    EXPECT_EQ(left_beside("refused.tmp"), "");
    EXPECT_EQ(contents("refused.tmp"), "earlier\r\n");
    DeleteFileA("refused.tmp");
}

// A process that is ended, or ends itself, runs no handler of its own.
TEST(system_win32_death, the_unfinished_map_goes_however_the_process_ends)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct row {
        const char *how;
        int status;
    } rows[] = {{"terminate", 9}, {"abort", 3}};
    for (const row &r : rows) {
        put("ended.tmp", "earlier\r\n");
        clear_beside("ended.tmp");
        EXPECT_EXIT(
            {
                unfinished_file file;
                if (!os_file_system().make_beside(look("ended.tmp"), file) ||
                    left_beside("ended.tmp") == "")
                    ExitProcess(1);
                os_file_system().write(file.handle, "half", 4);
                if (std::string(r.how) == "terminate")
                    TerminateProcess(GetCurrentProcess(), 9);
                std::abort();
            },
            testing::ExitedWithCode(r.status), "")
            << r.how;
        EXPECT_EQ(contents("ended.tmp"), "earlier\r\n") << r.how;
        EXPECT_EQ(left_beside("ended.tmp"), "") << r.how;
    }
    DeleteFileA("ended.tmp");
}

// Another program holds the map for good: the move is tried again and
// again. Ended between two tries, the new file goes with its handle.
TEST(system_win32_death, ended_while_the_move_is_tried_again_the_new_file_goes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put("retried.tmp", "earlier\r\n");
    clear_beside("retried.tmp");
    EXPECT_EXIT(
        {
            file_system &files = os_file_system();
            unfinished_file file;
            if (!files.make_beside(look("retried.tmp"), file))
                ExitProcess(1);
            files.write(file.handle, "new\r\n", 5);
            holder other("retried.tmp", FILE_SHARE_READ | FILE_SHARE_WRITE);
            // The second of the tries is 50 ms in, the last near a second.
            std::thread end([] {
                Sleep(120);
                TerminateProcess(GetCurrentProcess(), 9);
            });
            files.put_in_place(file, look("retried.tmp"));
            ExitProcess(2);
        },
        testing::ExitedWithCode(9), "");
    EXPECT_EQ(contents("retried.tmp"), "earlier\r\n");
    EXPECT_EQ(left_beside("retried.tmp"), "");
    DeleteFileA("retried.tmp");
}

// Ctrl-C runs the handler on a thread of its own; here it is called as the
// system would call it, in a child process, as it ends the process.
TEST(system_win32_death, ctrl_c_removes_the_unfinished_map_and_ends_with_130)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put("ctrl.tmp", "earlier\r\n");
    clear_beside("ctrl.tmp");
    EXPECT_EXIT(
        {
            unfinished_file file;
            if (!os_file_system().make_beside(look("ctrl.tmp"), file) ||
                left_beside("ctrl.tmp") == "")
                ExitProcess(1);
            os_file_system().write(file.handle, "half", 4);
            end_on_console_break(CTRL_C_EVENT);
        },
        testing::ExitedWithCode(130), "");
    EXPECT_EQ(contents("ctrl.tmp"), "earlier\r\n");
    EXPECT_EQ(left_beside("ctrl.tmp"), "");
    DeleteFileA("ctrl.tmp");
}

TEST(system_win32_death, ctrl_c_waits_while_interrupts_are_held)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DeleteFileA("waited.tmp");
    clear_beside("held-ctrl.tmp");
    EXPECT_EXIT(
        {
            file_system &files = os_file_system();
            unfinished_file file;
            if (!files.make_beside(look("held-ctrl.tmp"), file))
                ExitProcess(1);
            files.hold_interrupts(true);
            std::thread ctrl_c([] { end_on_console_break(CTRL_BREAK_EVENT); });
            Sleep(300);
            // Still here, the unfinished file too: the handler waited.
            if (left_beside("held-ctrl.tmp") != "")
                put("waited.tmp", "");
            files.hold_interrupts(false);
            ctrl_c.join();
            ExitProcess(1);
        },
        testing::ExitedWithCode(130), "");
    EXPECT_TRUE(exists("waited.tmp"));
    EXPECT_EQ(left_beside("held-ctrl.tmp"), "");
    DeleteFileA("waited.tmp");
}

} // namespace
