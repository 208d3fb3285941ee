# Cross-builds TALWICK.COM for MS-DOS (3.0 or later, on an 80386 or later)
# with the host's g++ in its 16-bit mode: 386 code that runs in real mode.
# The program brings its own small runtime; the tests run under DOSBox.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(TALWICK_DOS ON)

# No library, no exceptions, no tables that a .COM has no use for; and no
# loop turned into a call of the very memcpy it implements. A free-standing
# build forgets what memcpy and memset do as well, and called the runtime's
# to copy four fixed bytes; -fbuiltin lets the compiler copy them in a move
# or two again, and the runtime's functions serve the calls it still makes.
# Arguments go in registers, which makes the code smaller and its calls
# cheaper: every function of the program is built so, as it links no library.
# No frame pointer either, which nothing here reads: the 386 has few
# registers to spare, and the code kept spilling to the stack without one.
# These are the compiler's own arguments, which flags that a user gives
# (CMAKE_CXX_FLAGS) add to and never replace.
list(APPEND CMAKE_CXX_COMPILER -m16 -march=i386 -mregparm=3 -ffreestanding -fbuiltin -fno-exceptions
    -fno-rtti -fno-pic -fno-asynchronous-unwind-tables -fno-stack-protector -fomit-frame-pointer
    -fno-threadsafe-statics -fno-delete-null-pointer-checks -fno-tree-loop-distribute-patterns)
# Small code: the program shares its one segment with its buffers. CMake
# adds its own -O3 after a *_INIT value, and the last -O wins, so the flags
# of each build type are set whole, unless the cache has them already.
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Os -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Os -g -DNDEBUG" CACHE STRING "")
# Unoptimised code would call what the headers leave to the library, which
# DOS has not: a debug build keeps its assertions and is optimised as well.
set(CMAKE_CXX_FLAGS_DEBUG "-Os -g" CACHE STRING "")
# Every section is placed by the linker script, or the link fails; the one
# segment of a .COM is written, read and run alike.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -no-pie -Wl,--build-id=none \
-Wl,--orphan-handling=error -Wl,--no-warn-rwx-segments")
# A test program could not link without the start-up.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# One segment of 64 KiB holds the PSP, the program's code and data, its
# stack, and its buffers: the reader's, of the larger of a read block and
# the longest line, and the console's and the node map's, of a write block
# each. Small blocks cost little here, as the system file
# gathers reads and writes in blocks of 60 KiB outside the segment. Block
# sizes that leave too little room for the program cannot work and stop
# the configuration (CMakeLists.txt); the link checks the program as built.
set(TALWICK_READ_BLOCK 2048 CACHE STRING "")
set(TALWICK_WRITE_BLOCK 2048 CACHE STRING "")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/dosbox_run.sh)
