# The tests of the Windows build, under wine.
target_sources(talwick_unit PRIVATE system_win32_test.cpp)

include(${CMAKE_CURRENT_LIST_DIR}/cases.cmake)
talwick_cases_test(windows 150)

# Names as typed, long paths, devices, sharing and attributes under wine,
# with a second program that holds files and reads their attributes.
add_executable(win_helper win_helper.cpp)
target_link_options(win_helper PRIVATE -municode)
add_test(NAME windows
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows.sh $<TARGET_FILE:talwick>
        $<TARGET_FILE:win_helper>)
set_tests_properties(windows PROPERTIES
    ENVIRONMENT "TALWICK_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")
