#include "convert.hpp"

#include "directives.hpp"

bool convert_lines(run_state &state)
{
    std::string_view line;
    for (;;) {
        switch (read_config_line(state.input, line)) {
        case read_result::end:
            return true;
        case read_result::error:
            return false;
        case read_result::line:
            break;
        }
        if (!line.empty())
            handle_line(state, line);
        // No reason to read on once the node map is lost.
        if (state.node_map.failed())
            return true;
    }
}
