# Cross-builds TALWICK.COM for MS-DOS (3.0 or later, on an 80386 or later)
# with the host's g++ in its 16-bit mode: 386 code that runs in real mode.
# The program brings its own small runtime; the tests run under DOSBox.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(TALWICK_DOS ON)

# No library, no exceptions, no tables that a .COM has no use for; and no
# loop turned into a call of the very memcpy it implements.
set(CMAKE_CXX_FLAGS_INIT "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
-fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics \
-fno-delete-null-pointer-checks -fno-tree-loop-distribute-patterns")
# Small code: the program shares its one segment with its buffers. CMake
# adds its own -O3 after a *_INIT value, and the last -O wins, so the flags
# of each build type are set whole, unless the cache has them already.
set(CMAKE_CXX_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Os -DNDEBUG" CACHE STRING "")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-Os -g -DNDEBUG" CACHE STRING "")
# Unoptimised code would call what the headers leave to the library, which
# DOS has not: a debug build keeps its assertions and is optimised as well.
set(CMAKE_CXX_FLAGS_DEBUG "-Os -g" CACHE STRING "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostdlib -static -no-pie -Wl,--build-id=none")
# A test program could not link without the start-up.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# 64 KiB hold the program, its heap and its stack: small blocks, and room
# for a line of more than 16 KiB.
set(TALWICK_READ_BLOCK 4096 CACHE STRING "")
set(TALWICK_WRITE_BLOCK 4096 CACHE STRING "")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/dosbox_run.sh)
