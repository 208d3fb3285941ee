# The tests of the DOS build, under DOSBox.
find_program(DOSBOX dosbox)
if(NOT DOSBOX)
    message(STATUS "dosbox not found: the end_to_end and dos tests are left out "
        "(Debian: apt-get install dosbox)")
    set(runs_here OFF)
endif()
if(NOT runs_here)
    return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/cases.cmake)
talwick_cases_test(dos 300)

# The large configurations are written on the host, by the host's
# compiler; the node map they give is compared with the host's.
find_program(HOST_CXX NAMES c++ g++ REQUIRED)
set(host_make_config ${CMAKE_CURRENT_BINARY_DIR}/make_config)
add_custom_command(OUTPUT ${host_make_config}
    COMMAND ${HOST_CXX} -O2 -o ${host_make_config} ${PROJECT_SOURCE_DIR}/bench/make_config.cpp
    DEPENDS ${PROJECT_SOURCE_DIR}/bench/make_config.cpp VERBATIM)
add_custom_target(host_make_config ALL DEPENDS ${host_make_config})
set(reference "${TALWICK_HOST_PROGRAM}")
if(NOT reference)
    set(reference "awk ${PROJECT_SOURCE_DIR}/bench/convert.awk")
endif()
# Raises Ctrl-C or a critical error at a chosen DOS call of the next run.
add_executable(break_in break_in.cpp)
talwick_dos_com(break_in)
add_test(NAME dos
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/dos.sh $<TARGET_FILE:talwick>
        ${CMAKE_CROSSCOMPILING_EMULATOR} ${host_make_config} ${reference}
        $<TARGET_FILE:break_in>)
