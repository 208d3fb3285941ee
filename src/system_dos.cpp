// MS-DOS 3.0 and later, through int 21h.
#include "system.hpp"

#include <cstdint>
#include <cstring>

#include "dos_runtime.hpp"

namespace
{

struct registers {
    std::uint32_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// One DOS call; false when DOS sets the carry flag, with its error in ax.
bool dos(registers &r)
{
    std::uint8_t failed;
    asm volatile("int $0x21\n\tsetc %[failed]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                   "+D"(r.di), [failed] "=m"(failed)
                 :
                 : "memory", "cc");
    return failed == 0;
}

std::uint32_t offset_of(const void *p)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

constexpr std::uint32_t file_not_found = 2;
constexpr std::uint32_t attribute_read_only = 0x01;
constexpr std::uint32_t attribute_directory = 0x10;
constexpr std::uint32_t device_bit = 0x80;
constexpr std::uint32_t console_output_bit = 0x02;
constexpr std::size_t most_at_once = 0x8000;
constexpr std::uint32_t read_deny_none = 0x40;

// A full name that DOS gives back: drive, directory and 8.3 name, at most
// 128 bytes with its zero.
using full_name = char[128];

// TRUENAME: the one spelling of a file, whatever the name typed.
bool canonical(const char *name, full_name &out)
{
    registers r;
    r.ax = 0x6000;
    r.si = offset_of(name);
    r.di = offset_of(out);
    return dos(r);
}

bool get_attributes(const char *name, std::uint32_t &attributes, std::uint32_t &error)
{
    registers r;
    r.ax = 0x4300;
    r.dx = offset_of(name);
    bool ok = dos(r);
    attributes = r.cx & 0xffff;
    error = r.ax & 0xffff;
    return ok;
}

bool open_file(const char *name, std::uint32_t mode, os_file &file)
{
    registers r;
    r.ax = 0x3d00 | mode;
    r.dx = offset_of(name);
    if (!dos(r))
        return false;
    file.handle = static_cast<std::intptr_t>(r.ax & 0xffff);
    return true;
}

bool is_device(const os_file &file, std::uint32_t *info = nullptr)
{
    registers r;
    r.ax = 0x4400;
    r.bx = static_cast<std::uint32_t>(file.handle);
    if (!dos(r))
        return false;
    if (info != nullptr)
        *info = r.dx;
    return (r.dx & device_bit) != 0;
}

// True once no file of the name is left.
bool remove_file(const char *name)
{
    registers r;
    r.ax = 0x4100;
    r.dx = offset_of(name);
    return dos(r) || (r.ax & 0xffff) == file_not_found;
}

bool rename_file(const char *from, const char *to)
{
    registers r;
    r.ax = 0x5600;
    r.dx = offset_of(from);
    r.di = offset_of(to);
    return dos(r);
}

// Reads or writes (AH=3Fh or 40h) a block; returns how many bytes DOS
// moved, or -1.
std::ptrdiff_t transfer(std::uint32_t function, std::intptr_t handle, const char *data,
                        std::size_t size)
{
    registers r;
    r.ax = function;
    r.bx = static_cast<std::uint32_t>(handle);
    r.cx = static_cast<std::uint32_t>(size < most_at_once ? size : most_at_once);
    r.dx = offset_of(data);
    if (!dos(r))
        return -1;
    return static_cast<std::ptrdiff_t>(r.ax & 0xffff);
}

bool close_handle(std::intptr_t handle)
{
    registers r;
    r.ax = 0x3e00;
    r.bx = static_cast<std::uint32_t>(handle);
    return dos(r);
}

// NUL, PRN, CON and the like: a name that opens as a device.
bool names_a_device(const char *name)
{
    os_file file;
    if (!open_file(name, read_deny_none, file))
        return false;
    bool device = is_device(file);
    close_handle(file.handle);
    return device;
}

// The new node map of this run: made with a name of DOS's choosing, in the
// node map's directory.
full_name temporary;
full_name destination;
bool temporary_exists = false;

// AH=5Ah wants the directory ending in a backslash, and room for the name
// it makes after it.
bool create_temporary(const full_name &target, os_file &map)
{
    const char *slash = std::strrchr(target, '\\');
    if (slash == nullptr)
        return false;
    std::size_t directory = static_cast<std::size_t>(slash - target) + 1;
    constexpr std::size_t name_room = 13;
    if (directory + name_room >= sizeof temporary)
        return false;
    std::memcpy(temporary, target, directory);
    temporary[directory] = '\0';
    registers r;
    r.ax = 0x5a00;
    r.dx = offset_of(temporary);
    if (!dos(r))
        return false;
    map.handle = static_cast<std::intptr_t>(r.ax & 0xffff);
    std::memcpy(destination, target, sizeof destination);
    temporary_exists = true;
    return true;
}

// Creates the file, or empties it; a device opens as itself.
open_result create_in_place(const char *name, os_file &map)
{
    registers r;
    r.ax = 0x3c00;
    r.dx = offset_of(name);
    if (!dos(r))
        return open_result::failed;
    map.handle = static_cast<std::intptr_t>(r.ax & 0xffff);
    return open_result::ok;
}

// The configuration, by the one name DOS knows it by.
full_name input_name;

} // namespace

std::ptrdiff_t os_file::read(char *data, std::size_t size)
{
    return transfer(0x3f00, handle, data, size);
}

// DOS reports a full disk by writing fewer bytes than asked, and cuts the
// file at its position when asked to write none: so never none.
bool os_file::write(const char *data, std::size_t size)
{
    while (size > 0) {
        std::size_t block = size < most_at_once ? size : most_at_once;
        if (transfer(0x4000, handle, data, block) != static_cast<std::ptrdiff_t>(block))
            return false;
        data += block;
        size -= block;
    }
    return true;
}

void start_process() {}

os_file console_file()
{
    os_file console;
    console.handle = 1;
    return console;
}

bool console_is_terminal()
{
    std::uint32_t info = 0;
    return is_device(console_file(), &info) && (info & console_output_bit) != 0;
}

line_ends console_line_ends()
{
    return line_ends::crlf;
}

bool takes_slash_options()
{
    return true;
}

bool has_manual_page()
{
    return false;
}

// Read-only, deny none: others may still read and write it meanwhile. DOS
// opens no directory. A device is refused too: DOS has no pipes to read,
// and a device name holds in every directory and with any extension, so a
// configuration called AUX.CFG or PRN would wait on a port for ever.
bool open_input(const char *name, os_file &file)
{
    if (!canonical(name, input_name) || !open_file(name, read_deny_none, file))
        return false;
    if (is_device(file)) {
        close_file(file);
        return false;
    }
    return true;
}

void close_file(os_file &file)
{
    close_handle(file.handle);
    file.handle = -1;
}

open_result open_node_map(const char *name, const os_file &, os_file &map)
{
    full_name target;
    if (!canonical(name, target))
        return open_result::failed;
    // One spelling per file: equal names are the same file.
    if (std::strcmp(target, input_name) == 0)
        return open_result::is_input;
    if (names_a_device(name))
        return create_in_place(name, map);
    std::uint32_t attributes, error;
    if (!get_attributes(target, attributes, error)) {
        // Only a map that is not there yet may go unchecked.
        if (error != file_not_found)
            return open_result::failed;
    } else if ((attributes & (attribute_directory | attribute_read_only)) != 0) {
        return open_result::failed;
    }
    if (create_temporary(target, map))
        return open_result::ok;
    return create_in_place(name, map);
}

// Closing a file writes it through on DOS. The earlier map goes first, as
// DOS renames onto no existing name, and only once the new one is whole.
bool replace_node_map(os_file &map)
{
    bool written = close_handle(map.handle);
    map.handle = -1;
    if (!temporary_exists)
        return written;
    temporary_exists = false;
    if (written && remove_file(destination) && rename_file(temporary, destination))
        return true;
    remove_file(temporary);
    return false;
}

void discard_node_map(os_file &map)
{
    close_handle(map.handle);
    map.handle = -1;
    if (temporary_exists)
        remove_file(temporary);
    temporary_exists = false;
}
