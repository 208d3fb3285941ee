// What the DOS start-up gives the runtime and the system file. The start-up
// alone ends the process; the system file registers the one clean-up that
// every end runs first.
#ifndef TALWICK_DOS_RUNTIME_HPP
#define TALWICK_DOS_RUNTIME_HPP

#include <string_view>

#include "exit_status.hpp"

// The heap runs from `bottom` up to `top`.
void dos_heap(char *bottom, char *top);

// Run once before the process ends, however it ends: the system file's,
// which writes out what waits for the console and removes an unfinished
// file.
void dos_at_exit(void (*clean_up)());

// Ends the process with the status, as int 21h function 4Ch does, once the
// clean-up ran.
[[noreturn]] void dos_exit(int status);

// A fault of the program's own, which a correct program never meets (a
// failed assertion): the run fails saying so, its unfinished file gone.
[[noreturn]] void dos_fault();

// The program makes its buffers at its start, before any file: too little
// memory for them ends the run there, saying so.
[[noreturn]] void dos_out_of_memory();

#endif
