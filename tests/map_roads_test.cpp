#include "map_roads.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config_reader.hpp"
#include "fake_files.hpp"
#include "harness.hpp"

namespace
{

const std::string earlier = "earlier map\r\n";
// Where the policy reads the earlier map's head: small, so that it takes
// several reads.
char head[7];
const std::string fresh = "1=a.b\r\n2=c.d\r\n3=e.f\r\n";

enum class after { earlier, fresh, none };

struct road_case {
    const char *what;
    map_kind kind;
    // The primitives that fail: from the start with an "@", else once the
    // map is open, so that they strike where the case says.
    std::vector<std::string> failing;
    put_result put;
    map_open opened;
    map_finish finished; // when it opened
    after map;           // what the map's name then holds
    bool kept;           // whether the new map is left in another file
};

// clang-format off
const road_case road_cases[] = {
    // The main road, and a failure at each of its steps.
    {"replace", map_kind::plain, {}, put_result::ok,
     map_open::ok, map_finish::done, after::fresh, false},
    {"new map", map_kind::missing, {}, put_result::ok,
     map_open::ok, map_finish::done, after::fresh, false},
    {"replace flush fails", map_kind::plain, {"flush"}, put_result::ok,
     map_open::ok, map_finish::write_failed, after::earlier, false},
    {"replace rename fails", map_kind::plain, {}, put_result::failed,
     map_open::ok, map_finish::not_replaced, after::earlier, false},
    {"replace directory flush fails", map_kind::plain, {"flush_directory"}, put_result::ok,
     map_open::ok, map_finish::write_failed, after::fresh, false},
    {"new map where no file can be made", map_kind::missing, {"@make_beside"}, put_result::ok,
     map_open::failed, map_finish::done, after::none, false},
    // No file beside the map, or a name the system will not replace: the
    // map's own file takes the new map.
    {"no file beside", map_kind::plain, {"@make_beside"}, put_result::ok,
     map_open::ok, map_finish::done, after::fresh, false},
    {"no file anywhere", map_kind::plain, {"@make_beside", "@make_staging"}, put_result::ok,
     map_open::failed, map_finish::done, after::earlier, false},
    {"rename refused", map_kind::plain, {}, put_result::refused,
     map_open::ok, map_finish::done, after::fresh, false},
    {"rename refused, no lock", map_kind::plain, {"lock"}, put_result::refused,
     map_open::ok, map_finish::not_replaced, after::earlier, false},
    {"rename refused, map not writable", map_kind::plain, {"open_in_place"}, put_result::refused,
     map_open::ok, map_finish::not_replaced, after::earlier, false},
    // The staged road, and a failure at each of its steps.
    {"staged", map_kind::only_itself, {}, put_result::ok,
     map_open::ok, map_finish::done, after::fresh, false},
    {"staged, map not writable", map_kind::only_itself, {"@open_in_place"}, put_result::ok,
     map_open::failed, map_finish::done, after::earlier, false},
    {"staged, no staging file", map_kind::only_itself, {"@make_staging"}, put_result::ok,
     map_open::failed, map_finish::done, after::earlier, false},
    {"staged, disk full", map_kind::only_itself, {"reserve"}, put_result::ok,
     map_open::ok, map_finish::write_failed, after::earlier, false},
    {"staged, staging file not written out", map_kind::only_itself,
     {"flush:/tmp/.map.em.staged0"}, put_result::ok,
     map_open::ok, map_finish::write_failed, after::earlier, false},
    {"no file beside, staging file not written out", map_kind::plain,
     {"@make_beside", "flush:/tmp/.map.em.staged0"}, put_result::ok,
     map_open::ok, map_finish::write_failed, after::earlier, false},
    {"staged, copy fails", map_kind::only_itself, {"copy"}, put_result::ok,
     map_open::ok, map_finish::kept, after::earlier, true},
    {"staged, copy fails, no name to keep it by", map_kind::only_itself, {"copy", "keep"},
     put_result::ok, map_open::ok, map_finish::write_failed, after::earlier, false},
    {"staged, read back fails", map_kind::only_itself, {"read_at"}, put_result::ok,
     map_open::ok, map_finish::kept, after::earlier, true},
    {"staged, cut fails", map_kind::only_itself, {"cut"}, put_result::ok,
     map_open::ok, map_finish::kept, after::none, true},
    {"staged, flush fails", map_kind::only_itself, {"flush:map.em"}, put_result::ok,
     map_open::ok, map_finish::kept, after::none, true},
    // Flushed whole, the map loses nothing by a failed close.
    {"staged, close fails", map_kind::only_itself, {"close"}, put_result::ok,
     map_open::ok, map_finish::done, after::fresh, false},
    // Another program moved the name away meanwhile: the map's file is
    // whole, but the name no longer leads to it, and the new map is kept.
    {"staged, the name moved", map_kind::only_itself, {"still_named"}, put_result::ok,
     map_open::ok, map_finish::kept, after::fresh, true},
    {"rename refused, the name moved", map_kind::plain, {"still_named"}, put_result::refused,
     map_open::ok, map_finish::kept, after::fresh, true},
    // What is no plain file is written as it is.
    {"stream", map_kind::stream, {}, put_result::ok,
     map_open::ok, map_finish::done, after::fresh, false},
    {"stream will not open", map_kind::stream, {"@open_in_place"}, put_result::ok,
     map_open::failed, map_finish::done, after::earlier, false},
    {"stream flush fails", map_kind::stream, {"flush"}, put_result::ok,
     map_open::ok, map_finish::write_failed, after::none, false},
    {"stream close fails", map_kind::stream, {"close"}, put_result::ok,
     map_open::ok, map_finish::write_failed, after::none, false},
    // Refused before anything is opened.
    {"the configuration", map_kind::is_input, {}, put_result::ok,
     map_open::is_input, map_finish::done, after::earlier, false},
    {"the console's own file", map_kind::is_console, {}, put_result::ok,
     map_open::is_console, map_finish::done, after::earlier, false},
    {"a directory", map_kind::directory, {}, put_result::ok,
     map_open::directory, map_finish::done, after::earlier, false},
    {"read-only", map_kind::read_only, {}, put_result::ok,
     map_open::read_only, map_finish::done, after::earlier, false},
    {"a wildcard", map_kind::invalid_name, {}, put_result::ok,
     map_open::invalid_name, map_finish::done, after::earlier, false},
    {"cannot be looked at", map_kind::unknown, {}, put_result::ok,
     map_open::failed, map_finish::done, after::earlier, false},
};
// clang-format on

class map_roads : public testing::TestWithParam<road_case>
{
};

std::set<std::string> names(const fake_files &files)
{
    std::set<std::string> all;
    for (const auto &file : files.disk)
        all.insert(file.first);
    return all;
}

TEST_P(map_roads, leave_one_whole_map)
{
    const road_case &c = GetParam();
    fake_files files;
    files.kind = c.kind;
    files.put = c.put;
    if (c.kind != map_kind::missing)
        files.disk["map.em"] = earlier;
    for (const std::string &f : c.failing)
        if (f[0] == '@')
            files.failing.insert(f.substr(1));
    os_file input;
    map_output map(files);
    ASSERT_EQ(begin_map(map, "map.em", input, head, sizeof head), c.opened);
    for (const std::string &f : c.failing)
        if (f[0] != '@')
            files.failing.insert(f);
    if (c.opened == map_open::ok) {
        ASSERT_TRUE(map.write(fresh.data(), 10));
        ASSERT_TRUE(map.write(fresh.data() + 10, fresh.size() - 10));
        char scratch[5];
        EXPECT_EQ(finish_map(map, scratch, sizeof scratch), c.finished);
    }
    bool failed = c.opened == map_open::failed ||
                  (c.opened == map_open::ok && c.finished != map_finish::done &&
                   c.finished != map_finish::kept);
    if (failed) {
        EXPECT_EQ(map.cause, os_cause::quota) << "the failure's cause was lost";
    }
    EXPECT_TRUE(files.open.empty()) << "a file was left open";
    end_map(map);
    EXPECT_FALSE(files.other_look) << "a call worked from no look, or from one forgotten";
    EXPECT_EQ(files.forgotten, 1) << "the look was not forgotten once";
    // Once the new map holds the name, the run ends as a success: an
    // interrupt from then on waits for the end.
    bool named =
        c.opened == map_open::ok && c.kind != map_kind::stream && c.map == after::fresh && !c.kept;
    EXPECT_EQ(files.holds, named ? 1 : 0) << "interrupts held or released unevenly";
    EXPECT_FALSE(files.put_unheld) << "the new map took the name while interrupts could come";
    EXPECT_FALSE(files.named_unheld)
        << "a file of the run's own was made, removed or kept while interrupts could come";
    EXPECT_FALSE(files.wrote_unreserved_map) << "the map's file was written before its room";
    EXPECT_FALSE(files.wrote_past_room) << "the map's file was written past its reserved room";
    EXPECT_FALSE(files.copied_unlocked) << "the map's file was written without the lock";
    EXPECT_FALSE(files.copied_unheld) << "the map's file was written while interrupts could come";
    EXPECT_FALSE(files.reserved_unlocked) << "room was reserved without the lock";
    EXPECT_FALSE(files.reserved_unheld) << "room was reserved while interrupts could come";
    EXPECT_FALSE(files.flushed_before_cut) << "the map's file was flushed before it was cut";
    EXPECT_FALSE(files.dropped_unheld)
        << "the new map's only whole copy went while interrupts could come";
    std::set<std::string> left = names(files);
    switch (c.map) {
    case after::earlier:
        EXPECT_EQ(files.disk["map.em"], earlier);
        break;
    case after::fresh:
        EXPECT_EQ(files.disk["map.em"], fresh);
        break;
    case after::none:
        break;
    }
    left.erase("map.em");
    if (c.kept) {
        ASSERT_NE(map.kept_name, nullptr);
        EXPECT_EQ(files.disk[map.kept_name], fresh) << "the kept file is not the new map";
        left.erase(map.kept_name);
    }
    EXPECT_TRUE(left.empty()) << "left behind: " << *left.begin();
}

// Each failure was given a chance: a run that fails in writing leaves the
// earlier map and no file of its own.
class abandoned_roads : public testing::TestWithParam<road_case>
{
};

TEST_P(abandoned_roads, leave_the_earlier_map)
{
    const road_case &c = GetParam();
    fake_files files;
    files.kind = c.kind;
    files.put = c.put;
    files.disk["map.em"] = earlier;
    for (const std::string &f : c.failing)
        if (f[0] == '@')
            files.failing.insert(f.substr(1));
    os_file input;
    map_output map(files);
    ASSERT_EQ(begin_map(map, "map.em", input, head, sizeof head), map_open::ok);
    files.failing.insert("write");
    EXPECT_FALSE(map.write(fresh.data(), fresh.size()));
    abandon_map(map);
    EXPECT_TRUE(files.open.empty());
    end_map(map);
    EXPECT_FALSE(files.other_look);
    EXPECT_EQ(files.forgotten, 1) << "the look was not forgotten once";
    EXPECT_EQ(names(files), std::set<std::string>{"map.em"});
    EXPECT_EQ(files.disk["map.em"], earlier);
}

INSTANTIATE_TEST_SUITE_P(map_policy, map_roads, testing::ValuesIn(road_cases),
                         case_name<road_case>);

// The roads that open a plain map.
std::vector<road_case> opening_roads()
{
    std::vector<road_case> opening;
    for (const road_case &c : road_cases)
        if (c.opened == map_open::ok && c.kind != map_kind::stream)
            opening.push_back(c);
    return opening;
}

INSTANTIATE_TEST_SUITE_P(map_policy, abandoned_roads, testing::ValuesIn(opening_roads()),
                         case_name<road_case>);

TEST(map_policy, empty_name_is_refused_before_looking)
{
    fake_files files;
    files.kind = map_kind::missing;
    os_file input;
    map_output map(files);
    EXPECT_EQ(begin_map(map, "", input, head, sizeof head), map_open::invalid_name);
    EXPECT_TRUE(files.disk.empty());
}

// The name looked at once and opened later: what it stands for may change
// between the two, and the open has the last word.
struct turned_out {
    open_result opened;
    map_open refused;
} const turns_out[] = {{open_result::is_input, map_open::is_input},
                       {open_result::is_console, map_open::is_console}};

TEST(map_policy, a_staged_map_that_turns_out_to_be_the_configuration_or_the_console)
{
    for (const turned_out &t : turns_out) {
        fake_files files;
        files.kind = map_kind::only_itself;
        files.in_place = t.opened;
        files.disk["map.em"] = earlier;
        os_file input;
        map_output map(files);
        EXPECT_EQ(begin_map(map, "map.em", input, head, sizeof head), t.refused);
        EXPECT_TRUE(files.open.empty());
        EXPECT_EQ(names(files), std::set<std::string>{"map.em"});
    }
}

TEST(map_policy, a_device_that_turns_out_to_be_the_configuration_or_the_console)
{
    for (const turned_out &t : turns_out) {
        fake_files files;
        files.kind = map_kind::stream;
        files.in_place = t.opened;
        os_file input;
        map_output map(files);
        EXPECT_EQ(begin_map(map, "map.em", input, head, sizeof head), t.refused);
        EXPECT_TRUE(files.open.empty());
    }
}

// The two names the wrong way round: a map that holds a site or gateway
// line is a configuration, refused before anything is made, whichever road
// it would take. Its head is read as far as one line of a configuration
// may run, and no further.
struct head_case {
    const char *what;
    map_kind kind;
    std::string bytes;
    map_open opened;
};

const std::string records = "10=alpha.beta\r\n99=Ignore\r\n";

const head_case head_cases[] = {
    {"site line", map_kind::plain, "site alpha 2:280/10\r\n", map_open::configuration},
    {"gateway line", map_kind::plain, "; gateway\r\nMapStyleLocal pm@x\r\n",
     map_open::configuration},
    {"staged configuration", map_kind::only_itself, "Site x 1:1/1", map_open::configuration},
    {"node map", map_kind::plain, records, map_open::ok},
    {"staged node map", map_kind::only_itself, records, map_open::ok},
    // A record's domain may hold the keyword: it is a record all the same.
    {"record with the keyword", map_kind::plain, "10=a.mapstylelocal.org\r\n", map_open::ok},
    {"site line past the head", map_kind::plain,
     std::string(line_limit, ';') + "\r\nsite a 1:1/1\r\n", map_open::ok},
    {"site line at the head's end", map_kind::plain, std::string(line_limit - 8, ';') + "\nsite a",
     map_open::configuration},
    {"empty map", map_kind::plain, "", map_open::ok},
};

class map_heads : public testing::TestWithParam<head_case>
{
};

TEST_P(map_heads, refuse_a_configuration)
{
    const head_case &c = GetParam();
    fake_files files;
    files.kind = c.kind;
    files.disk["map.em"] = c.bytes;
    os_file input;
    map_output map(files);
    ASSERT_EQ(begin_map(map, "map.em", input, head, sizeof head), c.opened);
    for (std::uint64_t at : files.map_reads)
        EXPECT_LT(at, line_limit) << "read past the longest line";
    if (c.opened != map_open::ok) {
        EXPECT_EQ(files.made, 0) << "a file was made for a configuration";
        EXPECT_EQ(files.disk["map.em"], c.bytes);
        EXPECT_TRUE(files.open.empty());
    } else {
        abandon_map(map);
    }
}

INSTANTIATE_TEST_SUITE_P(map_policy, map_heads, testing::ValuesIn(head_cases),
                         case_name<head_case>);

// A map that cannot be read is no configuration this run could read: it is
// replaced as any other.
TEST(map_policy, an_unreadable_map_is_replaced)
{
    fake_files files;
    files.failing.insert("read_map");
    files.disk["map.em"] = "site a 1:1/1\r\n";
    os_file input;
    map_output map(files);
    EXPECT_EQ(begin_map(map, "map.em", input, head, sizeof head), map_open::ok);
    abandon_map(map);
}

} // namespace
