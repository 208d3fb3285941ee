// What the program asks of the operating system. Each platform answers in a
// file of its own (system_posix.cpp, system_win32.cpp, system_dos.cpp) with
// plain system calls; what to do with the answers is decided once, in
// portable code (map_roads.cpp for the node map).
#ifndef TALWICK_SYSTEM_HPP
#define TALWICK_SYSTEM_HPP

#include <cstddef>
#include <cstdint>

#include "byte_stream.hpp"
#include "line_ends.hpp"

// A handle of the platform's own: a descriptor, a HANDLE or a DOS handle.
using os_handle = std::intptr_t;
constexpr os_handle no_file = -1;

// An open file. The configuration also carries what its platform needs to
// know it again under another name: an identity (device and inode, volume
// and file index) taken when it was opened.
struct os_file final : byte_source, byte_sink {
    std::ptrdiff_t read(char *data, std::size_t size) override;
    bool write(const char *data, std::size_t size) override;
    os_handle handle = no_file;
    std::uint64_t identity[2] = {};
};

// Why a call of the system failed, as the program says it on every
// platform; `unknown` for every other reason, which it leaves unsaid.
enum class os_cause {
    unknown,
    disk_full,
    quota,         // the user's share of the disk is used up
    io_error,      // the disk or the device failed
    too_large,     // the file would grow past what the system allows
    no_handles,    // too many files are open
    not_allowed,   // no permission, or a disk that takes no writing
    name_too_long, // a name or a path longer than the system takes
};

// Why the last call of the system that failed failed: asked at once after
// it, before any other call.
os_cause last_failure();

// The program itself, called by main (which the DOS start-up calls) or by
// a platform's own entry that makes its arguments names as typed (wmain on
// Windows, whose names are then UTF-8).
int run_program(int argc, char *argv[]);

// Called first: makes sure that a console that is closed, or closes while
// the program runs, and the signals that end it can never cost the node map.
void start_process();

// Standard output. The console is a report only: its write errors are
// ignored, and the conversion goes on.
os_file console_file();
bool console_is_terminal();
// Whether standard output writes `file`, the open configuration: a plain
// file both name (DOS cannot tell, and says no).
bool console_writes(const os_file &file);

// What differs between the platforms and needs no system call.
struct platform_ways {
    line_ends console_ends;
    bool slash_options; // "/?" asks for help, as on DOS and Windows
    bool manual_page;   // a manual page is installed; elsewhere the help
                        // points to the README that the package holds
};
extern const platform_ways this_platform;

// For reading, shared: other programs may still read and write the
// configuration meanwhile. False for a missing or unreadable file, and for
// what cannot be read as a file here (a directory; on DOS and Windows a
// device), before the node map is touched.
bool open_input(const char *name, os_file &file);
void close_file(os_file &file);

// What the name of the node map stands for now.
enum class map_kind {
    missing,      // no file of that name yet
    plain,        // a plain file that a new file can replace whole
    only_itself,  // a plain file whose other names, access list, attributes
                  // or owner a new file would lose: only its own file can
                  // hold the new map
    stream,       // no plain file (a device, FIFO, socket, terminal): written as it is
    is_input,     // the configuration itself, by any name, link or stream
    is_console,   // the file standard output writes: the console is a report only
    directory,    //
    read_only,    // a file this user may not write
    invalid_name, // no name at all, a wildcard, a stream of a file
    unknown,      // the name cannot be looked at
};

// What a platform found when it looked at the map's name, to work from in
// every later step: its own, made by the look and gone once forgotten.
struct map_record;

// The one look at the map's name, given back to every later call on the
// map, so that a name changed meanwhile changes nothing and the platform
// remembers none of it itself.
struct map_look {
    const char *name = nullptr;   // as the user gave it
    map_record *record = nullptr; // none on a platform that needs none
};

// What a platform notes of an unfinished file to find its name again: its
// own, made with the file and gone once the file is put in place, removed
// or kept.
struct unfinished_record;

// A file of the run's own that make_beside or make_staging made, given back
// to every later call on it: the platform remembers none of it itself.
struct unfinished_file {
    os_handle handle = no_file;          // what it is written and read through
    unfinished_record *record = nullptr; // none on a platform that needs none
};

enum class open_result { ok, failed, is_input, is_console };
enum class put_result {
    ok,
    refused, // the system will not replace this name (a mount point, another's
             // file in a sticky directory, another device): write in place
    failed,
};

// The primitives under the node map's policy, one answer each. Files made by
// make_beside and make_staging are the run's unfinished files: until they
// are put in place, removed or kept, an interrupt removes them. The policy
// holds interrupts around every call that makes, names, fills or drops one,
// and around the copy into the map's own file; a platform holds none of its
// own. A call that makes or opens a file and fails leaves `file` as it was;
// put_in_place (but where refused), remove and keep end the unfinished
// file, and its record with it.
class file_system
{
  public:
    virtual ~file_system() = default;

    // Looks at `look.name`, and notes in `look` what it found.
    virtual map_kind look_at_map(map_look &look, const os_file &input) = 0;
    // The look is done with: what it holds goes.
    virtual void forget(map_look &look) = 0;
    // A new file in the map's directory, to be put in place once whole.
    virtual bool make_beside(const map_look &look, unfinished_file &file) = 0;
    // A file to hold the new map until it is copied into the map's own file:
    // beside the map if a file can be made there, else in the system's
    // directory for temporary files.
    virtual bool make_staging(const map_look &look, unfinished_file &file) = 0;
    // The map's own file, for writing, created if missing, never emptied or
    // cut by opening it; refused if it turns out to be the configuration.
    virtual open_result open_in_place(const map_look &look, const os_file &input,
                                      os_handle &file) = 0;

    // Reads the plain map that the look found from `offset`, without
    // writing it: a configuration given in its place must be told before
    // it is replaced. 0 at its end, -1 where it cannot be read.
    virtual std::ptrdiff_t read_map(const map_look &look, std::size_t offset, char *data,
                                    std::size_t size) = 0;

    // As the file itself writes.
    virtual bool write(os_handle file, const char *data, std::size_t size)
    {
        os_file out;
        out.handle = file;
        return out.write(data, size);
    }
    // Reads from `offset` of a file this run wrote; 0 at its end, -1 on error.
    virtual std::ptrdiff_t read_at(os_handle file, std::uint64_t offset, char *data,
                                   std::size_t size) = 0;
    // Waits for, then holds, the one lock on the file that runs take before
    // they write a map in place.
    virtual bool lock(os_handle file) = 0;
    // Makes sure the file can hold `size` bytes without changing one of
    // those it holds, or where it is written next.
    virtual bool reserve(os_handle file, std::uint64_t size) = 0;
    virtual bool cut(os_handle file, std::uint64_t size) = 0;
    // Whether the map's name still leads to `file`, the map's own file:
    // another program may move or remove it while the run writes it.
    virtual bool still_named(os_handle file, const map_look &look) = 0;
    // Writes the file through to the disk; true for what has no disk.
    virtual bool flush(os_handle file) = 0;
    virtual bool close(os_handle file) = 0;

    // The unfinished file, flushed already, takes the map's name, replacing
    // the earlier map in one step. With `failed` it is removed; with
    // `refused` it is still there and open, for copying into the map's own
    // file.
    virtual put_result put_in_place(unfinished_file &file, const map_look &look) = 0;
    // Makes the names of the map's directory durable.
    virtual bool flush_directory(const map_look &look) = 0;
    // Closes and removes an unfinished file.
    virtual void remove(unfinished_file &file) = 0;
    // Closes an unfinished file that must outlive the run, and gives back
    // the name it can be found by; null where no name can be given to it
    // (the file is then gone).
    virtual const char *keep(unfinished_file &file) = 0;

    // While held, an interrupt waits: a map being copied in place is never
    // left half written by one. Holds nest.
    virtual void hold_interrupts(bool hold) = 0;

    // Why the last primitive that failed failed, asked at once after it.
    virtual os_cause failure() { return last_failure(); }

    // A file of the run's own that it could not delete (on DOS, the earlier
    // map moved aside, or a staging file), or null: the run names it.
    virtual const char *left_behind() { return nullptr; }
};

// The platform's answers.
file_system &os_file_system();

#endif
