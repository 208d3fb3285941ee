// What the Windows entry and the Windows tests share with the Windows
// platform file.
#ifndef TALWICK_SYSTEM_WIN32_HPP
#define TALWICK_SYSTEM_WIN32_HPP

#include <string>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// Names are WTF-8 in the program: UTF-8, where a lone surrogate, which a
// Windows name may hold, keeps its three-byte form, so that each name comes
// back as typed. Bytes that are no WTF-8 give an empty name, refused.
std::string wtf8_from_utf16(const wchar_t *text);
std::wstring utf16_from_wtf8(const char *name);

// The console's Ctrl-C and Ctrl-Break handler.
BOOL WINAPI end_on_console_break(DWORD event);

#endif
