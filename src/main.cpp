// talwick: converts a gateway configuration into the node map of its peer.
#include <string_view>

#include "convert.hpp"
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
                 std::string_view why = {})
{
    console.put(what);
    console.put(name);
    console.put(why);
    console.end_line();
    return status;
}

// The configuration is open: writes the node map, which replaces the earlier
// one only once it is complete.
exit_status convert(out_buffer &console, os_file &input, const char *input_name,
                    const char *output_name)
{
    os_file map_file;
    // Every buffer is taken before the map's file is made.
    run_state state(input, map_file, console);
    if (!state.ready() || !console.ready()) {
        print_line(console, msg::out_of_memory);
        return exit_status::input_failed;
    }
    switch (open_node_map(output_name, input, map_file)) {
    case open_result::ok:
        break;
    case open_result::is_input:
        return fail(console, msg::cannot_open_output, output_name, exit_status::output_failed,
                    msg::is_the_input);
    case open_result::failed:
        return fail(console, msg::cannot_open_output, output_name, exit_status::output_failed);
    }
    conversion_end end = convert_lines(state);
    bool written = state.node_map.flush();
    if (end == conversion_end::all_read && written)
        written = replace_node_map(map_file);
    else
        discard_node_map(map_file);
    if (end == conversion_end::read_failed) {
        report_read_failure(console, input_name, state.input.failure());
        return exit_status::input_failed;
    }
    if (!written)
        return fail(console, msg::cannot_write_output, output_name, exit_status::output_failed);
    return exit_status::ok;
}

// Exactly these spellings, alone: a file of such a name is still
// converted as ./--help.
bool asks_for_help(std::string_view arg)
{
    return arg == "--help" || arg == "-h" || (takes_slash_options() && arg == "/?");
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
        print_line(console, msg::help_more);
        return exit_status::ok;
    }
    // An option with more after it is a mistake, not a file name.
    bool option = argc > 2 && (asks_for_help(argv[1]) || asks_for_version(argv[1]));
    if (argc != 3 || option) {
        print_line(console, msg::usage);
        return exit_status::usage;
    }
    os_file input;
    if (!open_input(argv[1], input))
        return fail(console, msg::cannot_open_input, argv[1], exit_status::input_failed);
    exit_status status = convert(console, input, argv[1], argv[2]);
    close_file(input);
    if (status == exit_status::ok) {
        print_line(console, msg::done);
    }
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    start_process();
    os_file standard_output = console_file();
    out_buffer console(standard_output, console_line_ends(), console_is_terminal());
    print_line(console, msg::title);
    console.put(msg::notice_before);
    console.put(TALWICK_VERSION);
    console.put(msg::notice_after);
    console.end_line();
    exit_status status = run(console, argc, argv);
    console.flush();
    return static_cast<int>(status);
}
