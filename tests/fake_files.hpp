// A file system in memory whose every primitive can be made to fail: the
// node map's policy is tried against it as the program runs it on disks.
#ifndef TALWICK_TESTS_FAKE_FILES_HPP
#define TALWICK_TESTS_FAKE_FILES_HPP

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "system.hpp"

struct fake_files final : file_system {
    struct open_file {
        std::string name;
        std::string *bytes;
        std::size_t position = 0;
        bool unfinished = false;
        bool reserved = false;
        std::uint64_t room = 0;
        bool cut = false;
    };

    // The files by name, and what the map's name stands for.
    std::map<std::string, std::string> disk;
    map_kind kind = map_kind::plain;
    // The primitives that fail, by name; "write:NAME" fails writes to NAME.
    std::set<std::string> failing;
    put_result put = put_result::ok;
    open_result in_place = open_result::ok;

    // What the policy did that it must never do.
    bool wrote_unreserved_map = false;
    bool wrote_past_room = false;
    bool copied_unlocked = false;
    bool copied_unheld = false;
    bool reserved_unlocked = false;
    bool reserved_unheld = false;
    bool flushed_before_cut = false;
    // Once the map's own file is written, only the unfinished file holds
    // the whole new map: it may go only while interrupts are held.
    bool map_touched = false;
    bool dropped_unheld = false;
    // Interrupts must be held from before the new map can take the name.
    bool put_unheld = false;
    // A file of the run's own made, removed or kept while interrupts could come.
    bool named_unheld = false;
    int holds = 0;
    bool locked = false;

    std::map<os_handle, open_file> open;
    os_handle next = 10;
    int made = 0;

    // Every primitive fails with this cause, which the policy must keep.
    os_cause last = os_cause::unknown;
    bool fails(const std::string &what)
    {
        bool failed = failing.count(what) > 0;
        if (failed)
            last = os_cause::quota;
        return failed;
    }
    os_cause failure() override { return last; }

    os_handle add(const std::string &name, bool unfinished)
    {
        disk[name];
        open[next] = {name, &disk[name], 0, unfinished, false};
        return next++;
    }

    // Every later call must take back the look, and the look be forgotten
    // once, at the end.
    bool looked = false;
    bool other_look = false;
    int forgotten = 0;
    const map_look *seen = nullptr;
    void is_seen(const map_look &look)
    {
        other_look = other_look || !looked || &look != seen || forgotten > 0;
    }

    map_kind look_at_map(map_look &look, const os_file &) override
    {
        looked = true;
        seen = &look;
        if (kind == map_kind::unknown)
            last = os_cause::quota;
        return kind;
    }

    void forget(map_look &look) override
    {
        if (looked && &look == seen)
            ++forgotten;
    }

    bool make_beside(const map_look &look, unfinished_file &file) override
    {
        is_seen(look);
        const char *name = look.name;
        named_unheld = named_unheld || holds == 0;
        if (fails("make_beside"))
            return false;
        file.handle = add(std::string(".") + name + ".new" + std::to_string(made++), true);
        return true;
    }

    bool make_staging(const map_look &look, unfinished_file &file) override
    {
        is_seen(look);
        const char *name = look.name;
        named_unheld = named_unheld || holds == 0;
        if (fails("make_staging"))
            return false;
        file.handle = add(std::string("/tmp/.") + name + ".staged" + std::to_string(made++), true);
        return true;
    }

    open_result open_in_place(const map_look &look, const os_file &, os_handle &file) override
    {
        is_seen(look);
        const char *name = look.name;
        if (fails("open_in_place"))
            return open_result::failed;
        if (in_place != open_result::ok)
            return in_place;
        file = add(name, false);
        return open_result::ok;
    }

    // Every read of the earlier map, by where it started.
    std::vector<std::uint64_t> map_reads;
    std::ptrdiff_t read_map(const map_look &look, std::size_t offset, char *data,
                            std::size_t size) override
    {
        is_seen(look);
        const char *name = look.name;
        map_reads.push_back(offset);
        if (fails("read_map") || disk.count(name) == 0)
            return -1;
        const std::string &bytes = disk.at(name);
        if (offset >= bytes.size())
            return 0;
        std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
        bytes.copy(data, n, offset);
        return static_cast<std::ptrdiff_t>(n);
    }

    bool write(os_handle file, const char *data, std::size_t size) override
    {
        open_file &f = open.at(file);
        if (fails("write:" + f.name) || (f.unfinished && fails("write")))
            return false;
        // A device is written as it is; a plain map only under the rules.
        if (!f.unfinished && kind != map_kind::stream) {
            wrote_unreserved_map = wrote_unreserved_map || !f.reserved;
            wrote_past_room = wrote_past_room || f.position + size > f.room;
            copied_unlocked = copied_unlocked || !locked;
            copied_unheld = copied_unheld || holds == 0;
            map_touched = true;
            if (fails("copy"))
                return false;
        }
        f.bytes->replace(f.position, size, data, size);
        f.position += size;
        return true;
    }

    std::ptrdiff_t read_at(os_handle file, std::uint64_t offset, char *data,
                           std::size_t size) override
    {
        if (fails("read_at"))
            return -1;
        const std::string &bytes = *open.at(file).bytes;
        if (offset >= bytes.size())
            return 0;
        // A small piece at a time, so that the copy takes several.
        std::size_t n = std::min({size, bytes.size() - offset, std::size_t{3}});
        bytes.copy(data, n, offset);
        return static_cast<std::ptrdiff_t>(n);
    }

    bool lock(os_handle) override
    {
        locked = !fails("lock");
        return locked;
    }

    bool reserve(os_handle file, std::uint64_t size) override
    {
        reserved_unlocked = reserved_unlocked || !locked;
        reserved_unheld = reserved_unheld || holds == 0;
        if (fails("reserve"))
            return false;
        open.at(file).reserved = true;
        open.at(file).room = size;
        return true;
    }

    bool cut(os_handle file, std::uint64_t size) override
    {
        // Cutting the map's own file changes it as writing does.
        if (!open.at(file).unfinished && kind != map_kind::stream) {
            copied_unlocked = copied_unlocked || !locked;
            copied_unheld = copied_unheld || holds == 0;
        }
        if (fails("cut"))
            return false;
        open.at(file).bytes->resize(size);
        open.at(file).cut = true;
        return true;
    }

    // Another program moved the map's name away from its file meanwhile.
    bool moved = false;
    bool still_named(os_handle, const map_look &look) override
    {
        is_seen(look);
        return !moved && !fails("still_named");
    }

    bool flush(os_handle file) override
    {
        const open_file &f = open.at(file);
        // The map's own file is flushed once it is cut to the new map's end.
        flushed_before_cut = flushed_before_cut ||
                             (!f.unfinished && kind != map_kind::stream && f.reserved && !f.cut);
        return !fails("flush") && !fails("flush:" + f.name);
    }

    bool close(os_handle file) override
    {
        open.erase(file);
        return !fails("close");
    }

    put_result put_in_place(unfinished_file &unfinished, const map_look &look) override
    {
        is_seen(look);
        const char *name = look.name;
        os_handle file = unfinished.handle;
        put_unheld = put_unheld || holds == 0;
        if (put == put_result::refused)
            return put;
        if (put == put_result::failed)
            last = os_cause::quota;
        std::string from = open.at(file).name;
        open.erase(file);
        if (put == put_result::ok)
            disk[name] = disk[from];
        disk.erase(from);
        return put;
    }

    bool flush_directory(const map_look &look) override
    {
        is_seen(look);
        return !fails("flush_directory");
    }

    void remove(unfinished_file &unfinished) override
    {
        os_handle file = unfinished.handle;
        named_unheld = named_unheld || holds == 0;
        dropped_unheld = dropped_unheld || (map_touched && holds == 0);
        disk.erase(open.at(file).name);
        open.erase(file);
    }

    std::string kept;
    const char *keep(unfinished_file &unfinished) override
    {
        os_handle file = unfinished.handle;
        named_unheld = named_unheld || holds == 0;
        dropped_unheld = dropped_unheld || (map_touched && holds == 0);
        if (fails("keep")) {
            remove(unfinished);
            return nullptr;
        }
        kept = open.at(file).name;
        open.erase(file);
        return kept.c_str();
    }

    void hold_interrupts(bool hold) override { holds += hold ? 1 : -1; }
};

#endif
