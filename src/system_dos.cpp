// MS-DOS 3.0 and later, through int 21h.
#include "system.hpp"

#include <cstdint>
#include <cstring>

#include "dos_runtime.hpp"
#include "exit_status.hpp"
#include "messages.hpp"

// What the look at the map found: the node map's name as DOS knows it (a
// full name, as TRUENAME gives it), and the attributes of the earlier map
// there, if there is one.
struct map_record {
    char destination[128];
    bool exists;
    std::uint32_t attributes;
};

namespace
{

// DOS takes and gives back 16-bit registers.
struct registers {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// One DOS call; false when DOS sets the carry flag, with its error in ax.
__attribute__((noinline)) bool dos(registers &r)
{
    std::uint8_t failed;
    asm volatile("int $0x21\n\tsetc %[failed]"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                   "+D"(r.di), [failed] "=m"(failed)
                 :
                 : "memory", "cc");
    return failed == 0;
}

std::uint16_t offset_of(const void *p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

std::uint16_t handle_of(os_handle file)
{
    return static_cast<std::uint16_t>(file);
}

// Memory past the program's segment holds a block for each file read or
// written, so that DOS is called once for each such block: under DOSBox a
// call takes as long for 1 KiB as for 60 KiB, about two thirds of a
// millisecond, and on a disk of DOS's a call of its own costs too. The
// three blocks share what memory there is, up to 60 KiB each, near the
// 64 KiB that one call can move, in whole steps of 2 KiB, whole sectors.
// A block of less than 8 KiB, four of the segment's own blocks, would save
// too few calls to pay for its copies: then every read and write is a call.
constexpr std::uint16_t far_most = 0xF000;
constexpr std::uint16_t far_least = 0x2000;
constexpr std::uint16_t far_step = 0x800;

struct far_block {
    std::uint16_t segment = 0; // 0: no memory for the block
    os_handle file = no_file;  // whose bytes it holds
    std::uint16_t used = 0;    // bytes written into it, or handed out from it
    std::uint16_t filled = 0;  // bytes read into it
    std::uint16_t size = 0;    // bytes it holds
};

// The configuration, read ahead; the files being written, until settled.
far_block reading;
far_block writing[2];

// Handles below 32 known to be files, for which bytes may wait.
std::uint32_t buffered_handles = 0;

constexpr std::uint32_t file_not_found = 2;
constexpr std::uint32_t path_not_found = 3;
constexpr std::uint32_t attribute_read_only = 0x01;
constexpr std::uint32_t attribute_directory = 0x10;
// What a new file must be given to stand for the earlier map: hidden,
// system and archive.
constexpr std::uint32_t attributes_kept = 0x26;
constexpr std::uint32_t device_bit = 0x80;
constexpr std::uint32_t console_output_bit = 0x02;
constexpr std::size_t most_at_once = 0x8000;
constexpr std::uint32_t read_deny_none = 0x40;
constexpr std::uint32_t write_deny_none = 0x41;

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

bool set_attributes(const char *name, std::uint32_t attributes)
{
    registers r;
    r.ax = 0x4301;
    r.cx = attributes;
    r.dx = offset_of(name);
    return dos(r);
}

// Function 3Dh opens; 5Bh creates a new file, with the attributes given.
bool open_file(std::uint16_t function, const char *name, os_handle &file,
               std::uint32_t attributes = 0)
{
    registers r;
    r.ax = function;
    r.cx = static_cast<std::uint16_t>(attributes);
    r.dx = offset_of(name);
    if (!dos(r))
        return false;
    file = static_cast<os_handle>(r.ax & 0xffff);
    return true;
}

bool is_device(os_handle file, std::uint32_t *info = nullptr)
{
    registers r;
    r.ax = 0x4400;
    r.bx = handle_of(file);
    if (!dos(r))
        return false;
    if (info != nullptr)
        *info = r.dx;
    return (r.dx & device_bit) != 0;
}

bool settle(os_handle file);

bool close_handle(os_handle file)
{
    bool settled = settle(file);
    // The handle's number may come back for another file.
    if (file >= 0 && file < 32)
        buffered_handles &= ~(std::uint32_t{1} << file);
    if (reading.file == file)
        reading.file = no_file;
    registers r;
    r.ax = 0x3e00;
    r.bx = handle_of(file);
    return dos(r) && settled;
}

// Moves the file's position (AL: 0 from the start, 2 from the end) and
// gives back the new one.
bool seek(os_handle file, std::uint32_t how, std::uint32_t offset, std::uint32_t &position)
{
    if (!settle(file))
        return false;
    registers r;
    r.ax = 0x4200 | how;
    r.bx = handle_of(file);
    r.cx = offset >> 16;
    r.dx = offset & 0xffff;
    if (!dos(r))
        return false;
    position = (r.dx & 0xffff) << 16 | (r.ax & 0xffff);
    return true;
}

// The date and time DOS keeps for the file, as one number.
bool time_stamp(os_handle file, std::uint32_t &stamp)
{
    registers r;
    r.ax = 0x5700;
    r.bx = handle_of(file);
    if (!dos(r))
        return false;
    stamp = (r.dx & 0xffff) << 16 | (r.cx & 0xffff);
    return true;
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
std::ptrdiff_t transfer(std::uint32_t function, os_handle file, const char *data, std::size_t size)
{
    registers r;
    r.ax = function;
    r.bx = handle_of(file);
    r.cx = static_cast<std::uint32_t>(size < most_at_once ? size : most_at_once);
    r.dx = offset_of(data);
    if (!dos(r))
        return -1;
    return static_cast<std::ptrdiff_t>(r.ax & 0xffff);
}

// A copy between the segment and a far block, four bytes at a time, then
// the rest: DS is the source's segment for the copy, ES the target's.
void copy_far(std::uint16_t segment, bool to_far, std::uint32_t near_offset,
              std::uint32_t far_offset, std::size_t size)
{
    std::uint16_t own;
    asm("movw %%ds, %0" : "=r"(own));
    std::uint16_t source = to_far ? own : segment;
    std::uint16_t target = to_far ? segment : own;
    std::uint32_t from = to_far ? near_offset : far_offset;
    std::uint32_t to = to_far ? far_offset : near_offset;
    std::uint32_t rest = size % 4;
    size /= 4;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "movw %w4, %%ds\n\t"
                 "movw %w5, %%es\n\t"
                 "rep movsl (%%esi), %%es:(%%edi)\n\t"
                 "movl %3, %%ecx\n\t"
                 "rep movsb (%%esi), %%es:(%%edi)\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+S"(from), "+D"(to), "+c"(size)
                 : "r"(rest), "r"(source), "r"(target)
                 : "memory");
}

// Reads or writes a far block's first `size` bytes; how many DOS moved, or
// -1.
std::ptrdiff_t far_transfer(std::uint16_t function, const far_block &block, std::uint16_t size)
{
    std::uint32_t ax = function, bx = handle_of(block.file), cx = size, dx = 0;
    std::uint8_t failed;
    asm volatile("pushw %%ds\n\t"
                 "movw %w[segment], %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds\n\t"
                 "setc %[failed]"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), [failed] "=m"(failed)
                 : [segment] "r"(block.segment)
                 : "memory", "cc");
    return failed != 0 ? -1 : static_cast<std::ptrdiff_t>(ax & 0xffff);
}

// Writes out what waits in the block, which is then free for any file.
bool drain(far_block &block)
{
    bool written = block.used == 0 || far_transfer(0x4000, block, block.used) == block.used;
    block.file = no_file;
    block.used = 0;
    return written;
}

far_block *block_of(os_handle file)
{
    for (far_block &block : writing)
        if (block.segment != 0 && block.file == file)
            return &block;
    return nullptr;
}

// Every call on the file but a write first writes out what waits for it.
bool settle(os_handle file)
{
    far_block *block = block_of(file);
    return block == nullptr || drain(*block);
}

// The run no longer wants what waits for the file.
void drop(os_handle file)
{
    if (far_block *block = block_of(file))
        block->used = 0;
    settle(file);
}

// Writing no bytes cuts the file at its position.
bool cut_here(os_handle file)
{
    return transfer(0x4000, file, nullptr, 0) == 0;
}

// NUL, PRN, CON and the like: a name that opens as a device.
bool names_a_device(const char *name)
{
    os_handle file;
    if (!open_file(0x3d00 | read_deny_none, name, file))
        return false;
    bool device = is_device(file);
    close_handle(file);
    return device;
}

bool has_wildcard(const char *name)
{
    return std::strcspn(name, "*?") != std::strlen(name);
}

// The configuration, by the one name DOS knows it by.
full_name input_name;

static_assert(sizeof(map_record::destination) == sizeof(full_name));

// The run's unfinished file, beside the node map or in the directory for
// temporary files; an interrupt removes it. While interrupts are held, by
// any number of holds, one that comes waits until the last is let go. This
// is the one registry of it, for Ctrl-C's handler, which DOS gives no
// object: the calls take the file as the policy passes it.
full_name unfinished;
os_handle unfinished_handle = no_file;
volatile int interrupt_holds = 0;
volatile bool interrupt_waiting = false;

// A file of the run's that a delete failed to remove, as a critical error
// may: the run names it rather than leave it unsaid.
full_name left;
bool anything_left = false;

void delete_or_note(const char *name)
{
    if (!remove_file(name)) {
        std::memcpy(left, name, sizeof left);
        anything_left = true;
    }
}

void remove_unfinished()
{
    if (unfinished_handle == no_file)
        return;
    drop(unfinished_handle);
    close_handle(unfinished_handle);
    delete_or_note(unfinished);
    unfinished_handle = no_file;
}

// The clean-up of every end: the unfinished file goes.
[[noreturn]] void end_interrupted()
{
    dos_exit(static_cast<int>(exit_status::interrupted));
}

// Where the earlier map moves aside: the unfinished file's name, with the
// extension OLD for NEW.
void aside_name(full_name &aside)
{
    std::memcpy(aside, unfinished, sizeof aside);
    std::memcpy(aside + std::strlen(aside) - 3, "OLD", 3);
}

// A map may itself be called TALWICKn.NEW: the unfinished file must not
// take the name it is to be renamed to. A name that cannot be looked at is
// taken for the map's.
bool is_the_map(const map_record &map, const full_name &name)
{
    full_name full;
    return !canonical(name, full) || std::strcmp(full, map.destination) == 0;
}

// The unfinished file is TALWICKn.NEW in the directory that `unfinished`
// holds, `directory` bytes long, for the first digit n for which neither it
// nor TALWICKn.OLD is there yet, and that is not the map's name. It is made
// with the attributes given, which a rename keeps: DOSBox sets attributes
// only on a file it creates.
bool make_unfinished(const map_record &map, std::size_t directory, std::uint32_t attributes,
                     os_handle &file)
{
    constexpr char pattern[] = "TALWICK0.NEW";
    if (directory + sizeof pattern > sizeof unfinished)
        return false;
    std::memcpy(unfinished + directory, pattern, sizeof pattern);
    for (char &digit = unfinished[directory + 7]; digit <= '9'; ++digit) {
        full_name aside;
        aside_name(aside);
        std::uint32_t ignored, error;
        if (!is_the_map(map, unfinished) && !get_attributes(aside, ignored, error) &&
            error == file_not_found && open_file(0x5b00, unfinished, file, attributes)) {
            unfinished_handle = file;
            return true;
        }
    }
    return false;
}

// In the map's directory, with the earlier map's attributes.
bool make_beside_map(const map_look &look, os_handle &file)
{
    if (!canonical(look.name, unfinished))
        return false;
    const char *slash = std::strrchr(unfinished, '\\');
    if (slash == nullptr)
        return false;
    std::size_t directory = static_cast<std::size_t>(slash - unfinished) + 1;
    const map_record &map = *look.record;
    return make_unfinished(map, directory, map.exists ? map.attributes : 0, file);
}

// A byte of the environment DOS gave the program, whose segment is the
// PSP's word at 2Ch: strings NAME=VALUE, each ended by a zero, the last by
// two.
char environment_byte(std::uint32_t offset)
{
    char byte;
    asm("pushw %%es\n\t"
        "movw 0x2c, %%es\n\t"
        "movb %%es:(%1), %0\n\t"
        "popw %%es"
        : "=q"(byte)
        : "r"(offset));
    return byte;
}

// Copies the value of the variable into `unfinished`, and gives back its
// length, or 0 if there is none.
std::size_t environment_value(const char *variable)
{
    for (std::uint32_t at = 0; environment_byte(at) != '\0'; ++at) {
        std::size_t matched = 0;
        while (variable[matched] != '\0' && environment_byte(at) == variable[matched]) {
            ++matched;
            ++at;
        }
        std::size_t length = 0;
        for (char c; (c = environment_byte(at)) != '\0'; ++at)
            if (variable[matched] == '\0' && length + 1 < sizeof unfinished)
                unfinished[length++] = c;
        if (variable[matched] == '\0')
            return length;
    }
    return 0;
}

// The directory that TEMP or TMP names, as DOS programs take them.
bool make_in_temporary(const map_record &map, os_handle &file)
{
    std::size_t directory = environment_value("TEMP=");
    if (directory == 0)
        directory = environment_value("TMP=");
    if (directory == 0)
        return false;
    char last = unfinished[directory - 1];
    if (last != '\\' && last != ':')
        unfinished[directory++] = '\\';
    return make_unfinished(map, directory, 0, file);
}

// Size and time stamp, for knowing the configuration again.
bool size_and_stamp(os_handle file, std::uint32_t &size, std::uint32_t &stamp)
{
    std::uint32_t start;
    return seek(file, 2, 0, size) && seek(file, 0, 0, start) && time_stamp(file, stamp);
}

// Whether the first `size` bytes of two far blocks are the same.
bool far_equal(std::uint16_t a, std::uint16_t b, std::uint32_t size)
{
    std::uint32_t x = 0, y = 0;
    bool equal;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "movw %w[a], %%ds\n\t"
                 "movw %w[b], %%es\n\t"
                 "repe cmpsb %%es:(%%edi), (%%esi)\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+S"(x), "+D"(y), "+c"(size), "=@ccz"(equal)
                 : [a] "r"(a), [b] "r"(b)
                 : "memory");
    return equal;
}

// What the check of a file against the configuration found out. A check
// that cannot finish, as when a critical error fails one of its calls,
// cannot tell: the run must not take the file for another.
enum class likeness { other, same, unknown };

likeness alike_if(bool equal)
{
    return equal ? likeness::same : likeness::other;
}

// Reads both files to their ends, in far blocks where there are two free:
// before the conversion, that of the configuration and one for writing.
likeness same_bytes(os_handle a, os_handle b)
{
    far_block *spare = block_of(no_file);
    if (reading.segment == 0 || spare == nullptr) {
        constexpr std::size_t block = 256;
        char x[block], y[block];
        for (;;) {
            std::ptrdiff_t got = transfer(0x3f00, a, x, block);
            std::ptrdiff_t other = got < 0 ? -1 : transfer(0x3f00, b, y, block);
            if (got < 0 || other < 0)
                return likeness::unknown;
            if (other != got || got == 0)
                return alike_if(other == got);
            if (std::memcmp(x, y, static_cast<std::size_t>(got)) != 0)
                return likeness::other;
        }
    }
    far_block first{reading.segment, a, 0, 0, reading.size};
    far_block second{spare->segment, b, 0, 0, spare->size};
    for (;;) {
        std::ptrdiff_t got = far_transfer(0x3f00, first, first.size);
        std::ptrdiff_t other = got < 0 ? -1 : far_transfer(0x3f00, second, second.size);
        if (got < 0 || other < 0)
            return likeness::unknown;
        if (other != got || got == 0)
            return alike_if(other == got);
        if (!far_equal(first.segment, second.segment, static_cast<std::uint32_t>(got)))
            return likeness::other;
    }
}

// TRUENAME cannot see through SUBST, JOIN, or a drive mounted twice: a file
// with the configuration's size, time stamp and bytes is taken for it.
likeness looks_like_input(const char *name, const os_file &input)
{
    os_handle map, again;
    if (!open_file(0x3d00 | read_deny_none, name, map))
        return likeness::unknown;
    std::uint32_t size, stamp;
    likeness found = likeness::unknown;
    if (size_and_stamp(map, size, stamp))
        found = alike_if(size == input.identity[0] && stamp == input.identity[1]);
    if (found == likeness::same) {
        found = likeness::unknown;
        if (open_file(0x3d00 | read_deny_none, input_name, again)) {
            found = same_bytes(map, again);
            if (!close_handle(again))
                found = likeness::unknown;
        }
    }
    if (!close_handle(map))
        found = likeness::unknown;
    return found;
}

// The earlier map moves aside, the new one takes its name, and only then is
// the earlier one deleted: at no moment is neither there.
bool replace_earlier(const map_record &map, const full_name &aside)
{
    if (!rename_file(map.destination, aside))
        return false;
    if (!rename_file(unfinished, map.destination)) {
        // Should the earlier map not come back either, neither file goes.
        if (!rename_file(aside, map.destination))
            unfinished_handle = no_file;
        return false;
    }
    // A hidden or system file is not deleted as it is. The new map holds
    // its name already: a failed delete costs it nothing.
    set_attributes(aside, 0);
    delete_or_note(aside);
    return true;
}

bool take_name(const map_record &map)
{
    if (!map.exists)
        return rename_file(unfinished, map.destination);
    full_name aside;
    aside_name(aside);
    return replace_earlier(map, aside);
}

class dos_file_system final : public file_system
{
  public:
    // A run looks once, at one name, and DOS has no heap to spare: the
    // record is the file system's own, handed out with the look.
    map_kind look_at_map(map_look &look, const os_file &input) override
    {
        const char *name = look.name;
        map_record &map = looked;
        look.record = &map;
        map.exists = false;
        if (has_wildcard(name))
            return map_kind::invalid_name;
        if (!canonical(name, map.destination))
            return map_kind::unknown;
        // One spelling per file: equal names are the same file.
        if (std::strcmp(map.destination, input_name) == 0)
            return map_kind::is_input;
        if (names_a_device(name))
            return map_kind::stream;
        std::uint32_t attributes, error;
        if (!get_attributes(map.destination, attributes, error))
            return error == file_not_found || error == path_not_found ? map_kind::missing
                                                                      : map_kind::unknown;
        if ((attributes & attribute_directory) != 0)
            return map_kind::directory;
        if ((attributes & attribute_read_only) != 0)
            return map_kind::read_only;
        switch (looks_like_input(map.destination, input)) {
        case likeness::same:
            return map_kind::is_input;
        case likeness::unknown:
            return map_kind::unknown;
        case likeness::other:
            break;
        }
        map.exists = true;
        map.attributes = attributes & attributes_kept;
        return map_kind::plain;
    }

    void forget(map_look &) override {}

    bool make_beside(const map_look &look, unfinished_file &file) override
    {
        return make_beside_map(look, file.handle);
    }

    bool make_staging(const map_look &look, unfinished_file &file) override
    {
        return make_beside_map(look, file.handle) || make_in_temporary(*look.record, file.handle);
    }

    // Opens the file as it is, or makes it if it is not there yet. The look
    // found it no configuration, and DOS runs one program at a time:
    // nothing has changed what the name stands for since.
    open_result open_in_place(const map_look &look, const os_file &, os_handle &file) override
    {
        const char *name = look.name;
        if (open_file(0x3d00 | write_deny_none, name, file) || open_file(0x5b00, name, file))
            return open_result::ok;
        return open_result::failed;
    }

    // DOS runs one program at a time: nothing moves the map meanwhile.
    bool still_named(os_handle, const map_look &) override { return true; }

    // The plain file the look found, by the one name DOS knows it by.
    std::ptrdiff_t read_map(const map_look &look, std::size_t offset, char *data,
                            std::size_t size) override
    {
        os_handle map;
        if (!open_file(0x3d00 | read_deny_none, look.record->destination, map))
            return -1;
        std::ptrdiff_t got = read_at(map, offset, data, size);
        close_handle(map);
        return got;
    }

    std::ptrdiff_t read_at(os_handle file, std::uint64_t offset, char *data,
                           std::size_t size) override
    {
        std::uint32_t position;
        if (!seek(file, 0, static_cast<std::uint32_t>(offset), position))
            return -1;
        return transfer(0x3f00, file, data, size);
    }

    // DOS runs one program at a time.
    bool lock(os_handle) override { return true; }

    // Room is free clusters on the file's drive, as many as the file would
    // grow by: nothing is written to find out.
    bool reserve(os_handle file, std::uint64_t size) override
    {
        std::uint32_t info = device_bit, end, start;
        // A file's information holds its drive, 0 for A:.
        if (is_device(file, &info) || (info & device_bit) != 0 || !seek(file, 2, 0, end) ||
            !seek(file, 0, 0, start))
            return false;
        registers r;
        r.ax = 0x3600;
        r.dx = static_cast<std::uint16_t>((info & 0x3f) + 1);
        if (!dos(r) || r.ax == 0xffff)
            return false;
        std::uint32_t cluster = std::uint32_t{r.ax} * r.cx;
        auto clusters = [cluster](std::uint32_t bytes) { return (bytes + cluster - 1) / cluster; };
        // No file on a FAT disk reaches 4 GiB.
        if (size >> 32 != 0)
            return false;
        return size <= end || clusters(static_cast<std::uint32_t>(size)) - clusters(end) <= r.bx;
    }

    // DOSBox cuts no file on a disk image: the end is checked.
    bool cut(os_handle file, std::uint64_t size) override
    {
        std::uint32_t position, end;
        return seek(file, 0, static_cast<std::uint32_t>(size), position) && cut_here(file) &&
               seek(file, 2, 0, end) && end == size;
    }

    // Closing a copy of the handle writes the file through, as on DOS 2.
    bool flush(os_handle file) override
    {
        if (!settle(file))
            return false;
        registers r;
        r.ax = 0x4500;
        r.bx = handle_of(file);
        return dos(r) && close_handle(static_cast<os_handle>(r.ax & 0xffff));
    }

    bool close(os_handle file) override { return close_handle(file); }

    // The policy holds interrupts meanwhile: between the two renames only
    // the aside name holds the earlier map.
    put_result put_in_place(unfinished_file &file, const map_look &look) override
    {
        bool done = close_handle(file.handle) && take_name(*look.record);
        if (done)
            unfinished_handle = no_file;
        else
            remove(file);
        return done ? put_result::ok : put_result::failed;
    }

    // Writes every buffer of DOS's to its disk.
    bool flush_directory(const map_look &) override
    {
        registers r;
        r.ax = 0x0d00;
        dos(r);
        return true;
    }

    void remove(unfinished_file &) override { remove_unfinished(); }

    const char *keep(unfinished_file &file) override
    {
        close_handle(file.handle);
        unfinished_handle = no_file;
        return unfinished;
    }

    void hold_interrupts(bool hold) override
    {
        interrupt_holds = interrupt_holds + (hold ? 1 : -1);
        if (interrupt_holds == 0 && interrupt_waiting)
            end_interrupted();
    }

    const char *left_behind() override { return anything_left ? left : nullptr; }

  private:
    map_record looked{};
};

dos_file_system files;

// Ctrl-C and Ctrl-Break: DOS calls int 23h from within one of its calls,
// on the program's stack, with the program's registers, and goes on with
// the call if the handler returns.
extern "C" void on_break()
{
    if (interrupt_holds == 0)
        end_interrupted();
    interrupt_waiting = true;
}

// A critical error (a disk that is write-protected or not ready) fails the
// call that met it, as if the user had answered "Fail", so that the run
// reports it and a batch file goes on.
extern "C" void break_entry();
extern "C" void critical_entry();
asm(".pushsection .text\n"
    "break_entry:\n"
    "    pushal\n"
    "    pushw %ds\n"
    "    pushw %es\n"
    "    movw %cs, %ax\n"
    "    movw %ax, %ds\n"
    "    movw %ax, %es\n"
    "    cld\n"
    "    calll on_break\n"
    "    popw %es\n"
    "    popw %ds\n"
    "    popal\n"
    "    iretw\n"
    "critical_entry:\n"
    "    movb $3, %al\n"
    "    iretw\n"
    ".popsection\n");

// However the run ends: an unfinished file goes, and the console gets what
// waits for it.
void clean_up_at_exit()
{
    remove_unfinished();
    settle(1);
}

// The vector is restored from the program's PSP when it ends.
void set_vector(std::uint32_t number, void (*handler)())
{
    registers r;
    r.ax = 0x2500 | number;
    r.dx = offset_of(reinterpret_cast<const void *>(handler));
    dos(r);
}

} // namespace

std::ptrdiff_t os_file::read(char *data, std::size_t size)
{
    if (reading.segment == 0)
        return transfer(0x3f00, handle, data, size);
    if (reading.file != handle) {
        reading.file = handle;
        reading.used = reading.filled = 0;
    }
    if (reading.used == reading.filled) {
        std::ptrdiff_t got = far_transfer(0x3f00, reading, reading.size);
        if (got <= 0)
            return got;
        reading.filled = static_cast<std::uint16_t>(got);
        reading.used = 0;
    }
    std::size_t left = reading.filled - reading.used;
    std::size_t count = size < left ? size : left;
    copy_far(reading.segment, false, offset_of(data), reading.used, count);
    reading.used = static_cast<std::uint16_t>(reading.used + count);
    return static_cast<std::ptrdiff_t>(count);
}

namespace
{

// DOS reports a full disk by writing fewer bytes than asked, and cuts the
// file at its position when asked to write none: so never none.
bool write_through(os_handle file, const char *data, std::size_t size)
{
    while (size > 0) {
        std::size_t block = size < most_at_once ? size : most_at_once;
        if (transfer(0x4000, file, data, block) != static_cast<std::ptrdiff_t>(block))
            return false;
        data += block;
        size -= block;
    }
    return true;
}

// The block that holds the file's bytes, or a free one if the file is a
// file, not a device, whose bytes must go out as they come.
far_block *block_for(os_handle file)
{
    if (far_block *block = block_of(file))
        return block;
    if (file < 0 || file >= 32)
        return nullptr;
    std::uint32_t bit = std::uint32_t{1} << file;
    if ((buffered_handles & bit) == 0) {
        if (is_device(file))
            return nullptr;
        buffered_handles |= bit;
    }
    for (far_block &block : writing)
        if (block.segment != 0 && block.file == no_file) {
            block.file = file;
            return &block;
        }
    return nullptr;
}

} // namespace

bool os_file::write(const char *data, std::size_t size)
{
    far_block *block = block_for(handle);
    if (block == nullptr)
        return write_through(handle, data, size);
    while (size > 0) {
        if (block->used == block->size && !drain(*block))
            return false;
        // Drained, the block may be free for another file: it stays this one's.
        block->file = handle;
        std::size_t room = block->size - block->used;
        std::size_t count = size < room ? size : room;
        copy_far(block->segment, true, offset_of(data), block->used, count);
        block->used = static_cast<std::uint16_t>(block->used + count);
        data += count;
        size -= count;
    }
    return true;
}

// DOS keeps the code of its last failed call (function 59h), which
// changes DS, ES and BP besides the registers it answers in. Access denied
// (5) says nothing: DOS gives it for a directory, a read-only file and a
// full root directory alike.
os_cause last_failure()
{
    std::uint32_t code = 0x5900, info = 0;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x21\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+a"(code), "+b"(info)
                 :
                 : "ecx", "edx", "esi", "edi", "memory", "cc");
    code &= 0xffff;
    // 15h to 1Fh: the drive not ready, a CRC, seek, read or write fault and
    // the like, each a device's failure.
    if (code >= 0x15 && code <= 0x1f)
        return os_cause::io_error;
    if (code == 0x13) // the disk is write-protected
        return os_cause::not_allowed;
    if (code == 0x04)
        return os_cause::no_handles;
    return code == 0x27 ? os_cause::disk_full : os_cause::unknown;
}

void start_process()
{
    // From the segment past the program's to the end of the memory DOS gave
    // it, the first paragraph past which is the PSP's word at 02h.
    std::uint16_t segment, memory_end;
    asm("movw %%cs, %0" : "=r"(segment));
    asm("movw 0x02, %0" : "=r"(memory_end));
    std::uint32_t next = segment + 0x1000u;
    std::uint32_t spare = memory_end > next ? (memory_end - next) * 16u : 0;
    std::uint32_t size = spare / 3 < far_most ? spare / 3 : far_most;
    size -= size % far_step;
    if (size >= far_least) {
        for (far_block *block : {&reading, &writing[0], &writing[1]}) {
            block->segment = static_cast<std::uint16_t>(next);
            block->size = static_cast<std::uint16_t>(size);
            next += size / 16;
        }
    }
    set_vector(0x23, break_entry);
    set_vector(0x24, critical_entry);
    dos_at_exit(clean_up_at_exit);
}

const platform_ways this_platform = {line_ends::crlf, true, false};

os_file console_file()
{
    os_file console;
    console.handle = 1;
    return console;
}

bool console_is_terminal()
{
    std::uint32_t info = 0;
    return is_device(1, &info) && (info & console_output_bit) != 0;
}

// Read-only, deny none: others may still read and write it meanwhile. DOS
// opens no directory. A device is refused too: DOS has no pipes to read,
// and a device name holds in every directory and with any extension, so a
// configuration called AUX.CFG or PRN would wait on a port for ever.
bool open_input(const char *name, os_file &file)
{
    if (!canonical(name, input_name) || !open_file(0x3d00 | read_deny_none, name, file.handle))
        return false;
    std::uint32_t size, stamp;
    if (is_device(file.handle) || !size_and_stamp(file.handle, size, stamp)) {
        close_file(file);
        return false;
    }
    file.identity[0] = size;
    file.identity[1] = stamp;
    return true;
}

bool console_writes(const os_file &)
{
    return false;
}

void close_file(os_file &file)
{
    close_handle(file.handle);
    file.handle = no_file;
}

file_system &os_file_system()
{
    return files;
}
