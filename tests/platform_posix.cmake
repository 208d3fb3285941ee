# The tests of a POSIX build: those that need a POSIX host run only where
# the build runs on it.
if(CMAKE_CROSSCOMPILING)
    return()
endif()

# The stress cases and the memory checks need a POSIX host.
add_executable(peak_rss peak_rss.cpp)
add_test(NAME stress
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/stress.sh $<TARGET_FILE:talwick> $<TARGET_FILE:peak_rss>
        $<TARGET_FILE:make_config>)
if(TALWICK_SANITIZE)
    set_tests_properties(stress PROPERTIES ENVIRONMENT TALWICK_CHECK_MEMORY=0)
endif()
add_test(NAME awk_peer
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/awk_peer.sh $<TARGET_FILE:talwick>
        $<TARGET_FILE:make_config> ${PROJECT_SOURCE_DIR}/bench/convert.awk)
add_test(NAME replace
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/replace.sh $<TARGET_FILE:talwick>
        $<TARGET_FILE:make_config>)
if(TALWICK_SANITIZE)
    # The sanitizers' own first write is the one a fault would strike.
    set_tests_properties(replace PROPERTIES ENVIRONMENT TALWICK_SANITIZED=1)
endif()

add_library(no_tmpfile MODULE no_tmpfile.cpp)
target_link_libraries(no_tmpfile PRIVATE ${CMAKE_DL_LIBS})
add_test(NAME roads_posix
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/roads_posix.sh $<TARGET_FILE:talwick>
        $<TARGET_FILE:make_config> $<TARGET_FILE:no_tmpfile>)

add_test(NAME races_posix
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/races_posix.sh $<TARGET_FILE:talwick>)

add_test(NAME power_cut
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/power_cut.sh $<TARGET_FILE:talwick>)

# The tools that the scripts try cases with, and what each leaves out
# where it is missing: said here, as ctest counts a script whole and
# its "skipped" lines show only in its output.
function(talwick_tool tool package)
    string(MAKE_C_IDENTIFIER "TALWICK_TOOL_${tool}" found)
    find_program(${found} ${tool})
    if(NOT ${found})
        string(CONCAT what ${ARGN})
        message(STATUS "${tool} not found: ${what} (Debian: apt-get install ${package})")
    endif()
endfunction()
talwick_tool(strace strace "the replace test leaves out its failing system calls")
talwick_tool(setfacl acl "roads_posix leaves out access-lists")
talwick_tool(setfattr attr "roads_posix leaves out user-attribute-kept")
talwick_tool(chattr e2fsprogs "roads_posix leaves out attribute-i, attribute-a, "
    "no-dump-flag-kept and append-only-directory")
talwick_tool(mkfs.ext4 e2fsprogs
    "roads_posix leaves out staged-disk-full, and power_cut its ext4 cases")
talwick_tool(mkfs.xfs xfsprogs "power_cut leaves out its XFS cases")
talwick_tool(pkill procps "the replace test fails its case rename-refused-name-stays")

find_program(VALGRIND valgrind)
if(NOT VALGRIND)
    message(STATUS "valgrind not found: the valgrind_example test is left out "
        "(Debian: apt-get install valgrind)")
endif()
# The example, and a site on the last line, whose fields are read in
# fixed sizes to past the end of the data.
if(VALGRIND AND NOT TALWICK_SANITIZE)
    add_test(NAME valgrind_example
        COMMAND ${VALGRIND} -q --error-exitcode=1 --leak-check=full
            $<TARGET_FILE:talwick> ${PROJECT_SOURCE_DIR}/examples/gateway.cfg
            ${CMAKE_CURRENT_BINARY_DIR}/valgrind.map)
    add_test(NAME valgrind_last_line_site
        COMMAND ${VALGRIND} -q --error-exitcode=1 --leak-check=full
            $<TARGET_FILE:talwick> ${CMAKE_CURRENT_SOURCE_DIR}/last_line_site.cfg
            ${CMAKE_CURRENT_BINARY_DIR}/valgrind_last_line.map)
endif()
