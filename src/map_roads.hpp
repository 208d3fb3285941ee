// How the new node map reaches its name: the one policy of every platform.
//
// The roads:
//   replace   a new file beside the map, written, flushed to the disk, put
//             over the map in one step, the directory then flushed;
//   staged    for a map only its own file can hold: the whole map is made in
//             a staging file first and copied into the map's file only once
//             the conversion succeeded, under a lock, with its room reserved
//             first, so that a full disk fails before a byte of it changes;
//   stream    what is no plain file (a device, a pipe) is written as it is.
// Anything else is refused before a byte of the configuration is read.
#ifndef TALWICK_MAP_ROADS_HPP
#define TALWICK_MAP_ROADS_HPP

#include <cstddef>
#include <cstdint>

#include "byte_stream.hpp"
#include "system.hpp"

enum class map_road { none, replace, staged, stream };

enum class map_open {
    ok,
    is_input,
    configuration, // a file that holds a site or gateway line: the names swapped
    is_console,
    directory,
    read_only,
    invalid_name,
    failed, // cannot be looked at, or no file can be made for it
};

enum class map_finish {
    done, // the new map is in place and on the disk
    // A write or a flush failed (a full disk). The earlier map stays, but
    // for a failed flush of the directory, where the new map holds the name
    // but may not outlive a power cut, and for a failed copy into the map's
    // own file that left no file to keep the new map.
    write_failed,
    not_replaced, // the new map could not take the map's name; the earlier map stays
    kept,         // the copy into the map's file failed; the new map is in `kept_name`
};

// The node map being written: the conversion's sink.
struct map_output final : byte_sink {
    explicit map_output(file_system &files) : files(files) {}
    bool write(const char *data, std::size_t size) override;

    file_system &files;
    map_look look; // what the look at the map's name found
    const os_file *input = nullptr;
    map_road road = map_road::none;
    // What the conversion writes into: the unfinished file, or on the
    // stream road the map itself, which has no record.
    unfinished_file file;
    os_handle target = no_file; // the map's own file, on the staged road
    std::uint64_t size = 0;     // bytes written so far
    const char *kept_name = nullptr;
    // Why the step that ended the run failed, as the system said it.
    os_cause cause = os_cause::unknown;
};

// Looks at the map's name, refuses what must not be written, and opens what
// the conversion writes into. `scratch` is a buffer for reading the
// earlier map's head, of any size.
map_open begin_map(map_output &map, const char *name, const os_file &input, char *scratch,
                   std::size_t scratch_size);

// The conversion succeeded and every byte was handed over: puts the new map
// in place. `scratch` is a buffer for copying, of any size. Once the new map
// holds the map's name (or the map's own file), interrupts stay held to the
// end of the run, which then ends as a success: an interrupt leaves the
// earlier map or the whole new one, and the status says which.
map_finish finish_map(map_output &map, char *scratch, std::size_t scratch_size);

// The conversion failed: the new map goes, the earlier one stays.
void abandon_map(map_output &map);

// The run is done with the map: what the look at its name holds goes.
inline void end_map(map_output &map)
{
    map.files.forget(map.look);
}

#endif
