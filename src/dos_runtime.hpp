// What the DOS start-up and the runtime share.
#ifndef TALWICK_DOS_RUNTIME_HPP
#define TALWICK_DOS_RUNTIME_HPP

#include <string_view>

#include "exit_status.hpp"

// The heap runs from `bottom` up to `top`.
void dos_heap(char *bottom, char *top);

// Writes out what waits for the console; the system file's, called at the
// exit.
void dos_settle_console();

// Ends the process with the status, as int 21h function 4Ch does, once the
// console has all it was given.
[[noreturn]] void dos_exit(int status);

// Says the text on the console and ends the process with the status.
[[noreturn]] void dos_end_saying(std::string_view text, exit_status status);

// A fault of the program's own, which a correct program never meets (a
// pure virtual call, a library's throw, a failed assertion): the unfinished
// file goes, as for an interrupt, and the run fails saying so.
[[noreturn]] void dos_fault();

// The program makes its buffers at its start, before any file: too little
// memory for them ends the run there, saying so.
[[noreturn]] void dos_out_of_memory();

#endif
