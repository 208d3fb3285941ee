// How a run ends, as a batch file or a shell script sees it.
#ifndef TALWICK_EXIT_STATUS_HPP
#define TALWICK_EXIT_STATUS_HPP

enum class exit_status : int {
    ok = 0,
    usage = 1,
    input_failed = 2,  // the configuration cannot be opened or read
    output_failed = 3, // the node map cannot be opened, written or put in place
    no_memory = 4,     // too little memory for the buffers, before any file is made
    // Ctrl-C or Ctrl-Break where the system leaves the status to the program
    // (Windows, DOS), as a shell reports SIGINT.
    interrupted = 130,
    // A fault of the program's own, which it never should meet, where the
    // system leaves the status to the program (DOS), as sysexits has it.
    internal_fault = 70,
};

#endif
