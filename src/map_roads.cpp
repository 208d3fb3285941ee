#include "map_roads.hpp"

#include <algorithm>

#include "config_head.hpp"
#include "config_reader.hpp"

namespace
{

// A primitive's answer; where it failed, why is noted at once, before any
// other call can change it.
bool noted(map_output &map, bool ok)
{
    if (!ok)
        map.cause = map.files.failure();
    return ok;
}

// A configuration given as the map, the two names the wrong way round, is
// told by its first lines: as many bytes as one line of it may hold.
bool is_configuration(map_output &map, char *scratch, std::size_t scratch_size)
{
    config_head head;
    for (std::size_t offset = 0; offset < line_limit;) {
        std::size_t want = std::min(scratch_size, line_limit - offset);
        std::ptrdiff_t got = map.files.read_map(map.look, offset, scratch, want);
        // A map this user may not read is no configuration this run reads.
        if (got <= 0)
            return false;
        if (head.feed(scratch, static_cast<std::size_t>(got)))
            return true;
        // A plain file gives less than asked only at its end.
        if (static_cast<std::size_t>(got) < want)
            return false;
        offset += static_cast<std::size_t>(got);
    }
    return false;
}

// What an open of the map's own file makes of the map.
map_open opens_as(open_result opened)
{
    switch (opened) {
    case open_result::ok:
        return map_open::ok;
    case open_result::is_input:
        return map_open::is_input;
    case open_result::is_console:
        return map_open::is_console;
    case open_result::failed:
        break;
    }
    return map_open::failed;
}

// Opens the map's own file at once, so that a map this run cannot write is
// found before a byte of the configuration is read.
open_result stage(map_output &map)
{
    file_system &files = map.files;
    open_result opened = files.open_in_place(map.look, *map.input, map.target);
    noted(map, opened != open_result::failed);
    if (opened != open_result::ok) {
        map.target = no_file;
        return opened;
    }
    if (!noted(map, files.make_staging(map.look, map.file))) {
        files.close(map.target);
        map.target = no_file;
        return open_result::failed;
    }
    map.road = map_road::staged;
    return open_result::ok;
}

// Makes the files of a plain map's roads: a new file beside it, or else
// the map's own file and a staging file. Called with interrupts held, so
// that a file named from the start never meets one without its name.
map_open make_files(map_output &map, map_kind kind)
{
    if (kind != map_kind::only_itself) {
        if (noted(map, map.files.make_beside(map.look, map.file))) {
            map.road = map_road::replace;
            return map_open::ok;
        }
        // Where no file can be made, a new map cannot be made either.
        if (kind == map_kind::missing)
            return map_open::failed;
        // The map's own file may still take the new map.
    }
    return opens_as(stage(map));
}

// The unfinished file goes, and the map's own file is closed: the run ends
// as `why` says.
map_finish end_with(map_output &map, map_finish why)
{
    abandon_map(map);
    return why;
}

// Keeps the unfinished file, as the earlier map may already be part
// overwritten: the new map is not lost with it.
map_finish keep_new_map(map_output &map)
{
    file_system &files = map.files;
    if (map.target != no_file)
        files.close(map.target);
    map.target = no_file;
    map.kept_name = files.keep(map.file);
    map.file.handle = no_file;
    map.road = map_road::none;
    // Where no name can be found for it, the new map is lost too.
    return map.kept_name != nullptr ? map_finish::kept : map_finish::write_failed;
}

bool copy_all(map_output &map, char *scratch, std::size_t scratch_size)
{
    file_system &files = map.files;
    std::uint64_t offset = 0;
    while (offset < map.size) {
        std::ptrdiff_t got = files.read_at(map.file.handle, offset, scratch, scratch_size);
        if (!noted(map, got > 0) ||
            !noted(map, files.write(map.target, scratch, static_cast<std::size_t>(got))))
            return false;
        offset += static_cast<std::uint64_t>(got);
    }
    return offset == map.size && noted(map, files.cut(map.target, map.size)) &&
           noted(map, files.flush(map.target));
}

// Copies the whole new map into the map's own file: room first, so that a
// full disk fails before a byte of the earlier map changes, and under the
// lock, so that runs at once leave one whole map. Nothing of the earlier
// map has changed until the room is reserved: a failure before that leaves
// it and no other file.
map_finish copy_in_place(map_output &map, char *scratch, std::size_t scratch_size)
{
    file_system &files = map.files;
    // A map the system refused to replace is opened only now.
    if (map.target == no_file &&
        !noted(map, files.open_in_place(map.look, *map.input, map.target) == open_result::ok)) {
        map.target = no_file;
        return end_with(map, map_finish::not_replaced);
    }
    if (!noted(map, files.lock(map.target)))
        return end_with(map, map_finish::not_replaced);
    // Held from the reserving until the unfinished file is kept or gone:
    // where room can only be reserved by writing it, an interrupt would
    // leave those bytes after the earlier map, and one after a failed copy
    // would remove the only whole new map.
    files.hold_interrupts(true);
    map_finish finish = map_finish::done;
    if (!noted(map, files.reserve(map.target, map.size))) {
        finish = end_with(map, map_finish::write_failed);
    } else {
        // Once the whole map is flushed, a failed close loses nothing of it.
        // A name that another program moved or removed meanwhile no longer
        // leads to what was written: the new map is kept for it.
        bool copied = copy_all(map, scratch, scratch_size) &&
                      noted(map, files.still_named(map.target, map.look));
        files.close(map.target);
        map.target = no_file;
        // The map's file holds the new map: the hold is kept to the end.
        if (copied)
            return end_with(map, map_finish::done);
        finish = keep_new_map(map);
    }
    files.hold_interrupts(false);
    return finish;
}

map_finish replace(map_output &map, char *scratch, std::size_t scratch_size)
{
    file_system &files = map.files;
    if (!noted(map, files.flush(map.file.handle)))
        return end_with(map, map_finish::write_failed);
    // Held from before the new map can take the name; once it has it, to
    // the end.
    files.hold_interrupts(true);
    put_result put = files.put_in_place(map.file, map.look);
    noted(map, put != put_result::failed);
    switch (put) {
    case put_result::ok:
        break;
    case put_result::failed:
        files.hold_interrupts(false);
        map.file.handle = no_file;
        map.road = map_road::none;
        return map_finish::not_replaced;
    case put_result::refused:
        files.hold_interrupts(false);
        // Only the map's own file can hold it after all.
        map.road = map_road::staged;
        return copy_in_place(map, scratch, scratch_size);
    }
    map.file.handle = no_file;
    map.road = map_road::none;
    // Until the directory is on the disk, a power cut may bring back the
    // earlier map: the new one holds the name, but is not known to be on
    // the disk.
    return noted(map, files.flush_directory(map.look)) ? map_finish::done
                                                       : map_finish::write_failed;
}

map_finish finish_stream(map_output &map)
{
    file_system &files = map.files;
    bool flushed = noted(map, files.flush(map.file.handle));
    bool closed = noted(map, files.close(map.file.handle)) && flushed;
    map.file.handle = no_file;
    map.road = map_road::none;
    return flushed && closed ? map_finish::done : map_finish::write_failed;
}

} // namespace

bool map_output::write(const char *data, std::size_t count)
{
    if (!noted(*this, files.write(file.handle, data, count)))
        return false;
    size += count;
    return true;
}

map_open begin_map(map_output &map, const char *name, const os_file &input, char *scratch,
                   std::size_t scratch_size)
{
    map.look.name = name;
    map.input = &input;
    if (name[0] == '\0')
        return map_open::invalid_name;
    file_system &files = map.files;
    map_kind kind = files.look_at_map(map.look, input);
    noted(map, kind != map_kind::unknown);
    switch (kind) {
    case map_kind::is_input:
        return map_open::is_input;
    case map_kind::is_console:
        return map_open::is_console;
    case map_kind::directory:
        return map_open::directory;
    case map_kind::read_only:
        return map_open::read_only;
    case map_kind::invalid_name:
        return map_open::invalid_name;
    case map_kind::unknown:
        return map_open::failed;
    case map_kind::stream: {
        open_result opened = files.open_in_place(map.look, input, map.file.handle);
        noted(map, opened != open_result::failed);
        if (opened == open_result::ok)
            map.road = map_road::stream;
        return opens_as(opened);
    }
    case map_kind::missing:
    case map_kind::plain:
    case map_kind::only_itself:
        break;
    }
    if (kind != map_kind::missing && is_configuration(map, scratch, scratch_size))
        return map_open::configuration;
    files.hold_interrupts(true);
    map_open opened = make_files(map, kind);
    files.hold_interrupts(false);
    return opened;
}

map_finish finish_map(map_output &map, char *scratch, std::size_t scratch_size)
{
    switch (map.road) {
    case map_road::replace:
        return replace(map, scratch, scratch_size);
    case map_road::staged:
        // The staging file holds the whole map before a byte of it is
        // copied, so that the file a failed copy names is whole.
        if (!noted(map, map.files.flush(map.file.handle)))
            return end_with(map, map_finish::write_failed);
        return copy_in_place(map, scratch, scratch_size);
    case map_road::stream:
        return finish_stream(map);
    case map_road::none:
        break;
    }
    return map_finish::write_failed;
}

void abandon_map(map_output &map)
{
    file_system &files = map.files;
    if (map.target != no_file)
        files.close(map.target);
    map.target = no_file;
    if (map.file.handle != no_file) {
        if (map.road == map_road::stream)
            files.close(map.file.handle);
        else {
            files.hold_interrupts(true);
            files.remove(map.file);
            files.hold_interrupts(false);
        }
    }
    map.file.handle = no_file;
    map.road = map_road::none;
}
