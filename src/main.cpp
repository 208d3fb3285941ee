// talwick: converts a gateway configuration into the node map of its peer.
#include <cstdio>
#include <string_view>

#include "byte_stream.hpp"
#include "convert.hpp"
#include "messages.hpp"
#include "open_files.hpp"
#include "out_buffer.hpp"
#include "run_state.hpp"

namespace
{

exit_status fail(out_buffer &console, std::string_view what, const char *name, exit_status status,
                 std::string_view why = {})
{
    console.put(what);
    console.put(name);
    console.put(why);
    console.end_line();
    return status;
}

// The configuration is open: creates the node map and converts into it.
exit_status convert(out_buffer &console, std::FILE *input, const char *input_name,
                    const char *output_name)
{
    if (is_same_file(input, output_name))
        return fail(console, msg::cannot_open_output, output_name, exit_status::output_failed,
                    msg::is_the_input);
    std::FILE *output = open_output(output_name);
    if (output == nullptr)
        return fail(console, msg::cannot_open_output, output_name, exit_status::output_failed);
    file_source config(input);
    file_sink map_file(output);
    run_state state(config, map_file, console);
    bool read_all = convert_lines(state);
    bool written = state.node_map.flush();
    written = std::fclose(output) == 0 && written;
    if (!read_all)
        return fail(console, msg::cannot_read_input, input_name, exit_status::input_failed);
    if (!written)
        return fail(console, msg::cannot_write_output, output_name, exit_status::output_failed);
    return exit_status::ok;
}

exit_status run(out_buffer &console, int argc, char *argv[])
{
    if (argc != 3) {
        console.put(msg::usage);
        console.end_line();
        return exit_status::usage;
    }
    std::FILE *input = open_input(argv[1]);
    if (input == nullptr)
        return fail(console, msg::cannot_open_input, argv[1], exit_status::input_failed);
    exit_status status = convert(console, input, argv[1], argv[2]);
    std::fclose(input);
    if (status == exit_status::ok) {
        console.put(msg::done);
        console.end_line();
    }
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    // The console buffer is the only one: stdio's would only copy again.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    file_sink standard_output(stdout);
    out_buffer console(standard_output, line_ends::lf, is_terminal(stdout));
    console.put(msg::title);
    console.end_line();
    console.put(msg::notice_before);
    console.put(TALWICK_VERSION);
    console.put(msg::notice_after);
    console.end_line();
    exit_status status = run(console, argc, argv);
    console.flush();
    return static_cast<int>(status);
}
