# The unit tables' cases as files, and configurations made at random from
# a seed, converted by this platform's build and by the host's: DOSBox and
# wine start once for all of them, wine's processes costing more. KIND is
# what tests/cases.sh calls the platform.
function(talwick_cases_test kind count)
    set(TALWICK_HOST_PROGRAM "" CACHE FILEPATH "talwick built for the host, to compare with; \
if empty, the DOS build's large configuration is compared with the awk version and the cases \
test is left out")
    find_program(HOST_CXX NAMES c++ g++ REQUIRED)
    set(host_make_cases ${CMAKE_CURRENT_BINARY_DIR}/make_cases)
    add_custom_command(OUTPUT ${host_make_cases}
        COMMAND ${HOST_CXX} -O2 -std=c++17 -o ${host_make_cases}
            ${CMAKE_CURRENT_SOURCE_DIR}/make_cases.cpp
        DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_cases.cpp VERBATIM)
    add_custom_target(host_make_cases ALL DEPENDS ${host_make_cases})
    if(NOT TALWICK_HOST_PROGRAM)
        message(STATUS "TALWICK_HOST_PROGRAM is not set: the cases test is left out")
        return()
    endif()
    add_test(NAME cases
        COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/cases.sh ${kind} $<TARGET_FILE:talwick>
            ${TALWICK_HOST_PROGRAM} ${host_make_cases} ${count} 1
            ${CMAKE_CROSSCOMPILING_EMULATOR})
endfunction()
