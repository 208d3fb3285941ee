// What the Windows tests need another program for, under wine:
//   hold FILE SHARING MS READY  holds FILE open (read, write and delete
//                               access) for MS milliseconds, sharing "r",
//                               "w" and "d" of SHARING ("-" for none), and
//                               makes the file READY once it holds it
//   swap OTHER FILE             moves the file OTHER over FILE, replacing
//                               it in one step, as a program that saves
//                               its own file over another's does
//   attributes PATTERN          prints each file PATTERN finds, with the
//                               letters of its attributes (R H S A)
//   set FILE LETTERS            gives FILE exactly the attributes LETTERS
//   code-page                   prints the ANSI code page
//   temp                        prints the directory for temporary files
//   run PROGRAM ARG...          runs PROGRAM with the ARGs, in which \uXXXX
//                               stands for that UTF-16 unit (a lone
//                               surrogate, which no shell can pass), and
//                               exits with its status
//   end-when PATTERN MS PROGRAM ARG...  runs PROGRAM as `run` does, and
//                               ends it with TerminateProcess MS
//                               milliseconds after a file PATTERN finds
//                               is there; status 0 if it was ended so
//   output-on FILE PROGRAM ARG...  runs PROGRAM as `run` does, its standard
//                               output FILE opened for writing at its end,
//                               sharing reading and writing, as a shell's
//                               `>>` does
//   take-pipe NAME READY OUT    serves the pipe \\.\pipe\NAME, one
//                               instance, makes READY once it waits, and
//                               puts what its one client writes in OUT
//   give-pipe NAME READY FILE   serves the pipe \\.\pipe\NAME, one
//                               instance, makes READY once it waits, gives
//                               its one client the bytes of FILE and lets
//                               it go, as a server ends a session
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace
{

struct letter {
    wchar_t name;
    DWORD attribute;
};

constexpr letter letters[] = {{L'R', FILE_ATTRIBUTE_READONLY},
                              {L'H', FILE_ATTRIBUTE_HIDDEN},
                              {L'S', FILE_ATTRIBUTE_SYSTEM},
                              {L'A', FILE_ATTRIBUTE_ARCHIVE}};

void print_utf8(const std::wstring &text)
{
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], length, nullptr, nullptr);
    std::fputs(bytes.c_str(), stdout);
}

void make(const wchar_t *name)
{
    HANDLE mark = CreateFileW(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(mark);
}

int hold(const wchar_t *name, const wchar_t *sharing, const wchar_t *ms, const wchar_t *ready)
{
    DWORD share = 0;
    if (std::wcschr(sharing, L'r'))
        share |= FILE_SHARE_READ;
    if (std::wcschr(sharing, L'w'))
        share |= FILE_SHARE_WRITE;
    if (std::wcschr(sharing, L'd'))
        share |= FILE_SHARE_DELETE;
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE, share, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot hold the file: error %lu\n", GetLastError());
        return 1;
    }
    make(ready);
    Sleep(static_cast<DWORD>(std::wcstoul(ms, nullptr, 10)));
    CloseHandle(file);
    return 0;
}

int swap(const wchar_t *other, const wchar_t *name)
{
    if (MoveFileExW(other, name, MOVEFILE_REPLACE_EXISTING))
        return 0;
    std::fprintf(stderr, "cannot move the file: error %lu\n", GetLastError());
    return 1;
}

int attributes(const wchar_t *pattern)
{
    std::wstring directory = pattern;
    std::size_t slash = directory.find_last_of(L"\\/");
    directory.resize(slash == std::wstring::npos ? 0 : slash + 1);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 1;
    do {
        std::wstring line = directory + found.cFileName + L" ";
        for (const letter &l : letters)
            if (found.dwFileAttributes & l.attribute)
                line += l.name;
        print_utf8(line + L"\n");
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

int set(const wchar_t *name, const wchar_t *wanted)
{
    DWORD value = 0;
    for (const letter &l : letters)
        if (std::wcschr(wanted, l.name))
            value |= l.attribute;
    return SetFileAttributesW(name, value == 0 ? FILE_ATTRIBUTE_NORMAL : value) ? 0 : 1;
}

// The \uXXXX in `arg` made the units they stand for.
std::wstring unescaped(const wchar_t *arg)
{
    std::wstring text;
    for (; *arg != 0; ++arg) {
        if (arg[0] == L'\\' && arg[1] == L'u' && std::wcslen(arg) >= 6) {
            std::wstring hex(arg + 2, 4);
            text += static_cast<wchar_t>(std::wcstoul(hex.c_str(), nullptr, 16));
            arg += 5;
        } else {
            text += *arg;
        }
    }
    return text;
}

// The argument quoted as the C runtime splits a command line.
std::wstring quoted(const std::wstring &arg)
{
    std::wstring line = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        line.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    line.append(2 * slashes, L'\\');
    return line + L"\"";
}

// Starts `args[0]` with the rest of `args`, sharing this console; its
// standard output is `output` where that is given.
HANDLE start(int count, wchar_t *args[], HANDLE output = nullptr)
{
    std::wstring line;
    for (int i = 0; i < count; ++i)
        line += (i > 0 ? L" " : L"") + quoted(unescaped(args[i]));
    STARTUPINFOW start_info = {};
    start_info.cb = sizeof start_info;
    if (output != nullptr) {
        start_info.dwFlags = STARTF_USESTDHANDLES;
        start_info.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        start_info.hStdOutput = output;
        start_info.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start_info,
                        &process)) {
        std::fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

int wait_for(HANDLE process)
{
    if (process == nullptr)
        return 126;
    WaitForSingleObject(process, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process, &status);
    CloseHandle(process);
    return static_cast<int>(status);
}

int run(int count, wchar_t *args[])
{
    return wait_for(start(count, args));
}

int output_on(const wchar_t *name, int count, wchar_t *args[])
{
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE output = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                OPEN_ALWAYS, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the output: error %lu\n", GetLastError());
        return 126;
    }
    LARGE_INTEGER zero = {};
    SetFilePointerEx(output, zero, nullptr, FILE_END);
    int status = wait_for(start(count, args, output));
    CloseHandle(output);
    return status;
}

HANDLE serve_pipe(const wchar_t *name, DWORD direction, const wchar_t *ready)
{
    std::wstring path = std::wstring(L"\\\\.\\pipe\\") + name;
    HANDLE pipe = CreateNamedPipeW(path.c_str(), direction, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536,
                                   65536, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot make the pipe: error %lu\n", GetLastError());
        return pipe;
    }
    make(ready);
    if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
        std::fprintf(stderr, "no client came: error %lu\n", GetLastError());
        CloseHandle(pipe);
        return INVALID_HANDLE_VALUE;
    }
    return pipe;
}

int take_pipe(const wchar_t *name, const wchar_t *ready, const wchar_t *out)
{
    HANDLE pipe = serve_pipe(name, PIPE_ACCESS_INBOUND, ready);
    if (pipe == INVALID_HANDLE_VALUE)
        return 1;
    HANDLE file = CreateFileW(out, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    char bytes[4096];
    DWORD got = 0;
    while (ReadFile(pipe, bytes, sizeof bytes, &got, nullptr) && got > 0) {
        DWORD put = 0;
        WriteFile(file, bytes, got, &put, nullptr);
    }
    CloseHandle(file);
    CloseHandle(pipe);
    return 0;
}

int give_pipe(const wchar_t *name, const wchar_t *ready, const wchar_t *from)
{
    HANDLE file =
        CreateFileW(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char bytes[65536];
    DWORD size = 0;
    if (file == INVALID_HANDLE_VALUE || !ReadFile(file, bytes, sizeof bytes, &size, nullptr))
        return 1;
    CloseHandle(file);
    HANDLE pipe = serve_pipe(name, PIPE_ACCESS_OUTBOUND, ready);
    if (pipe == INVALID_HANDLE_VALUE)
        return 1;
    DWORD put = 0;
    bool given = WriteFile(pipe, bytes, size, &put, nullptr) && put == size;
    // Until the client has read it all; then the session ends under it.
    FlushFileBuffers(pipe);
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    return given ? 0 : 1;
}

int end_when(const wchar_t *pattern, const wchar_t *ms, int count, wchar_t *args[])
{
    HANDLE process = start(count, args);
    if (process == nullptr)
        return 126;
    bool there = false;
    for (int tries = 0; !there && tries < 200; ++tries) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern, &found);
        there = search != INVALID_HANDLE_VALUE;
        if (there)
            FindClose(search);
        else if (WaitForSingleObject(process, 50) == WAIT_OBJECT_0)
            break;
    }
    if (there)
        Sleep(static_cast<DWORD>(std::wcstoul(ms, nullptr, 10)));
    bool ended = there && TerminateProcess(process, 9);
    WaitForSingleObject(process, INFINITE);
    CloseHandle(process);
    if (!there)
        std::fputs("no file was found to end the program on\n", stderr);
    return ended ? 0 : 1;
}

} // namespace

extern "C" int wmain(int argc, wchar_t *argv[])
{
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"hold" && argc == 6)
        return hold(argv[2], argv[3], argv[4], argv[5]);
    if (command == L"swap" && argc == 4)
        return swap(argv[2], argv[3]);
    if (command == L"attributes" && argc == 3)
        return attributes(argv[2]);
    if (command == L"set" && argc == 4)
        return set(argv[2], argv[3]);
    if (command == L"temp" && argc == 2) {
        wchar_t directory[MAX_PATH + 1];
        if (GetTempPathW(MAX_PATH + 1, directory) == 0)
            return 1;
        print_utf8(std::wstring(directory) + L"\n");
        return 0;
    }
    if (command == L"run" && argc >= 3)
        return run(argc - 2, argv + 2);
    if (command == L"end-when" && argc >= 5)
        return end_when(argv[2], argv[3], argc - 4, argv + 4);
    if (command == L"output-on" && argc >= 4)
        return output_on(argv[2], argc - 3, argv + 3);
    if (command == L"take-pipe" && argc == 5)
        return take_pipe(argv[2], argv[3], argv[4]);
    if (command == L"give-pipe" && argc == 5)
        return give_pipe(argv[2], argv[3], argv[4]);
    if (command == L"code-page" && argc == 2) {
        std::printf("%u\n", GetACP());
        return 0;
    }
    std::fputs("usage: win_helper hold FILE SHARING MS READY | swap OTHER FILE | "
               "attributes PATTERN | "
               "set FILE LETTERS | code-page | temp | run PROGRAM ARG... | "
               "end-when PATTERN MS PROGRAM ARG... | output-on FILE PROGRAM ARG... | "
               "take-pipe NAME READY OUT | give-pipe NAME READY FILE\n",
               stderr);
    return 2;
}
