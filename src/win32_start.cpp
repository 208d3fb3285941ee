// The Windows entry: the arguments as typed, in UTF-16, become the WTF-8
// names the program uses, which the platform file turns back at each call.
// A name may hold what is no UTF-16 (a lone surrogate), and must still come
// back as itself.
#include <string>
#include <vector>

#include "system.hpp"
#include "system_win32.hpp"

extern "C" int wmain(int argc, wchar_t *argv[])
{
    std::vector<std::string> names;
    for (int i = 0; i < argc; ++i)
        names.push_back(wtf8_from_utf16(argv[i]));
    std::vector<char *> args;
    for (std::string &name : names)
        args.push_back(&name[0]);
    args.push_back(nullptr);
    return run_program(argc, args.data());
}
