#include "convert.hpp"

#include "directives.hpp"
#include "messages.hpp"

// Everything the loop calls is made part of it where the compiler sees it,
// across the files where it optimises at link time: a line then costs no
// call.
__attribute__((flatten)) conversion_end convert_lines(run_state &state)
{
    std::string_view line;
    for (;;) {
        switch (state.input.next(line)) {
        case read_result::end:
            return conversion_end::all_read;
        case read_result::failed:
            return conversion_end::read_failed;
        case read_result::line:
            break;
        }
        handle_line(state, line);
        // No reason to read on once the node map is lost.
        if (state.output.failed())
            return conversion_end::map_write_failed;
    }
}

void report_read_failure(out_buffer &console, const char *name, const read_failure &failure,
                         std::string_view cause)
{
    console.put(msg::cannot_read_input);
    console.put(name);
    switch (failure.fault) {
    case read_fault::line_too_long: {
        char *p = console.start_line(msg::too_long_line.size() + max_digits<unsigned long> +
                                     msg::too_long_length.size());
        p = copy_text(p, msg::too_long_line);
        p = format_number(p, failure.line);
        console.finish_line(copy_text(p, msg::too_long_length));
        return;
    }
    case read_fault::utf16:
        console.put(msg::utf16_text);
        break;
    case read_fault::none:
    case read_fault::io_error:
        console.put(cause);
        break;
    }
    console.end_line();
}
