// talwick: converts a gateway configuration into the node map of its peer.
#include <string_view>

#include "convert.hpp"
#include "exit_status.hpp"
#include "map_roads.hpp"
#include "messages.hpp"
#include "out_buffer.hpp"
#include "run_state.hpp"
#include "system.hpp"

namespace
{

void print_line(out_buffer &console, std::string_view text)
{
    console.put(text);
    console.end_line();
}

exit_status fail(out_buffer &console, std::string_view what, const char *name, exit_status status,
                 std::string_view why = {}, const char *other = "")
{
    console.put(what);
    console.put(name);
    console.put(why);
    console.put(other);
    console.end_line();
    return status;
}

// The system's reason, in the program's own words; nothing where it gave
// none of those.
std::string_view cause_text(os_cause cause)
{
    // In the order of the causes.
    static constexpr std::string_view texts[] = {
        {},
        msg::disk_full,
        msg::quota_used_up,
        msg::io_error,
        msg::file_too_large,
        msg::too_many_files,
        msg::not_allowed,
        msg::name_too_long_here,
    };
    static_assert(sizeof texts / sizeof texts[0] ==
                  static_cast<std::size_t>(os_cause::name_too_long) + 1);
    return texts[static_cast<std::size_t>(cause)];
}

exit_status refuse_map(out_buffer &console, map_open why, const map_output &map)
{
    std::string_view reason;
    switch (why) {
    case map_open::ok:
        break;
    case map_open::failed:
        reason = cause_text(map.cause);
        break;
    case map_open::is_input:
        reason = msg::is_the_input;
        break;
    case map_open::configuration:
        reason = msg::is_a_configuration;
        break;
    case map_open::is_console:
        // Never seen: the console is the map, and takes no line.
        break;
    case map_open::directory:
        reason = msg::is_a_directory;
        break;
    case map_open::read_only:
        reason = msg::is_read_only;
        break;
    case map_open::invalid_name:
        reason = msg::invalid_name;
        break;
    }
    return fail(console, msg::cannot_open_output, map.look.name, exit_status::output_failed,
                reason);
}

// The configuration is open and the map's name looked at: writes the new
// map, which replaces the earlier one only once it is complete.
exit_status write_new_map(out_buffer &console, run_state &state, map_output &map,
                          const char *input_name)
{
    conversion_end end = convert_lines(state);
    os_cause read_cause = end == conversion_end::read_failed ? last_failure() : os_cause::unknown;
    bool written = state.output.flush();
    if (end != conversion_end::all_read || !written) {
        abandon_map(map);
        if (end == conversion_end::read_failed) {
            report_read_failure(console, input_name, state.input.failure(), cause_text(read_cause));
            return exit_status::input_failed;
        }
        return fail(console, msg::cannot_write_output, map.look.name, exit_status::output_failed,
                    cause_text(map.cause));
    }
    // The map's buffer, emptied, copies the map where it must be copied.
    switch (finish_map(map, state.output.scratch(), state.output.capacity())) {
    case map_finish::done:
        return exit_status::ok;
    case map_finish::write_failed:
        return fail(console, msg::cannot_write_output, map.look.name, exit_status::output_failed,
                    cause_text(map.cause));
    case map_finish::not_replaced:
        return fail(console, msg::cannot_replace_output, map.look.name, exit_status::output_failed,
                    cause_text(map.cause));
    case map_finish::kept:
        return fail(console, msg::cannot_write_output, map.look.name, exit_status::output_failed,
                    msg::new_map_kept, map.kept_name);
    }
    return exit_status::output_failed;
}

// Exactly these spellings, alone: a file of such a name is still
// converted as ./--help.
bool asks_for_help(std::string_view arg)
{
    return arg == "--help" || arg == "-h" || (this_platform.slash_options && arg == "/?");
}

bool asks_for_version(std::string_view arg)
{
    return arg == "--version" || arg == "-V";
}

exit_status run(out_buffer &console, int argc, char *argv[])
{
    // The banner that every run prints is the version.
    if (argc == 2 && asks_for_version(argv[1]))
        return exit_status::ok;
    if (argc == 2 && asks_for_help(argv[1])) {
        print_line(console, msg::usage);
        print_line(console, msg::help_config);
        print_line(console, msg::help_map);
        print_line(console, this_platform.manual_page ? msg::help_more : msg::help_readme);
        return exit_status::ok;
    }
    // An option with more after it is a mistake, not a file name.
    bool option = argc > 2 && (asks_for_help(argv[1]) || asks_for_version(argv[1]));
    if (argc != 3 || option) {
        print_line(console, msg::usage);
        return exit_status::usage;
    }
    // Every buffer is made before any file is opened, so that too little
    // memory costs no file.
    os_file input;
    map_output map(os_file_system());
    run_state state(input, map, console);
    if (!state.ready() || !console.ready()) {
        print_line(console, msg::no_memory);
        return exit_status::no_memory;
    }
    if (!open_input(argv[1], input))
        return fail(console, msg::cannot_open_input, argv[1], exit_status::input_failed,
                    cause_text(last_failure()));
    // Standard output into the configuration: emptied by the shell (`>`),
    // it would make an empty map over the earlier one, and appended to
    // (`>>`), it would take the console's lines while it is read. Refused,
    // with not a line written into it; the status alone says it.
    if (console_writes(input)) {
        close_file(input);
        console.drop();
        return exit_status::input_failed;
    }
    map_open opened =
        begin_map(map, argv[2], input, state.output.scratch(), state.output.capacity());
    exit_status status = opened == map_open::ok ? write_new_map(console, state, map, argv[1])
                                                : refuse_map(console, opened, map);
    // Standard output is the map itself: not a line of the console may
    // reach it, the refusal's included. The status alone says it.
    if (opened == map_open::is_console)
        console.drop();
    // Said, not failed: the map is what the status says it is.
    if (const char *left = map.files.left_behind())
        fail(console, msg::cannot_delete, left, status, msg::left_behind);
    end_map(map);
    close_file(input);
    if (status == exit_status::ok)
        print_line(console, msg::done);
    return status;
}

} // namespace

int run_program(int argc, char *argv[])
{
    start_process();
    os_file standard_output = console_file();
    out_buffer console(standard_output, this_platform.console_ends, console_is_terminal());
    print_line(console, msg::title);
    console.put(msg::notice_before);
    console.put(TALWICK_VERSION);
    console.put(msg::notice_after);
    console.end_line();
    exit_status status = run(console, argc, argv);
    console.flush();
    return static_cast<int>(status);
}

// Windows has an entry of its own for names as typed; it calls run_program.
int main(int argc, char *argv[])
{
    return run_program(argc, argv);
}
