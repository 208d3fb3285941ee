/*
 * Ties a memory source, the two buffers and the run state together for one conversion; the second
 * form collects both outputs in strings.
 */
#include "memory_run.hpp"

#include "memory_stream.hpp"
#include "run_state.hpp"

#include <utility>

conversion_end convert_in_memory(std::string_view config, byte_sink &map, byte_sink &console,
                                 const memory_run_options &options, unsigned long *lines)
{
    memory_source source(config, options.piece);
    out_buffer screen(console, line_ends::lf, false, options.buffer);
    run_state state(source, map, screen, options.buffer);
    conversion_end end = convert_lines(state);
    // Both buffers are flushed however the conversion ended, so the sinks also hold what was
    // written before a failed read.
    state.output.flush();
    screen.flush();
    if (lines != nullptr)
        *lines = state.input.line_number();
    return end;
}

memory_run convert_in_memory(std::string_view config, const memory_run_options &options)
{
    memory_sink map, console;
    memory_run run;
    run.end = convert_in_memory(config, map, console, options, &run.lines);
    run.console = std::move(console.bytes);
    run.map = std::move(map.bytes);
    return run;
}
