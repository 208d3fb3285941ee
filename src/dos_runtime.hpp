// What the DOS start-up and the runtime share.
#ifndef TALWICK_DOS_RUNTIME_HPP
#define TALWICK_DOS_RUNTIME_HPP

// The heap runs from `bottom` up to `top`.
void dos_heap(char *bottom, char *top);

// Writes out what waits for the console; the system file's, called at the
// exit.
void dos_settle_console();

// Ends the process with the status, as int 21h function 4Ch does, once the
// console has all it was given.
[[noreturn]] void dos_exit(int status);

// The program makes its buffers at its start, before any file: too little
// memory for them ends the run there, saying so.
[[noreturn]] void dos_out_of_memory();

#endif
