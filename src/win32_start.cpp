// The Windows entry: the arguments as typed, in UTF-16, become the UTF-8
// names the program uses, which the platform file turns back at each call.
#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "system.hpp"

extern "C" int wmain(int argc, wchar_t *argv[])
{
    std::vector<std::string> names;
    for (int i = 0; i < argc; ++i) {
        int length = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string name(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &name[0], length, nullptr, nullptr);
        name.resize(name.size() - 1);
        names.push_back(name);
    }
    std::vector<char *> args;
    for (std::string &name : names)
        args.push_back(&name[0]);
    args.push_back(nullptr);
    return run_program(argc, args.data());
}
