# What is installed, and the packages made of it. Two builds of one commit,
# in any folders, make the same packages byte for byte: every date in them
# is the commit's time, never the clock's.

# Folders made by the installation do not depend on the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The commit's time, or in a tree without git the time of its NEWS.md.
# SOURCE_DATE_EPOCH, when set, wins, as everywhere.
find_package(Git QUIET)
set(git_dir "")
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE git_dir
        OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(TALWICK_SOURCE_DATE $ENV{SOURCE_DATE_EPOCH})
elseif(git_dir)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE TALWICK_SOURCE_DATE
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    # A new commit or checkout configures again, for the dates.
    if(EXISTS ${git_dir}/logs/HEAD)
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
            ${git_dir}/logs/HEAD)
    endif()
else()
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/NEWS.md TALWICK_SOURCE_DATE %s UTC)
endif()

# Formats a time as FORMAT would (string(TIMESTAMP) takes its time from
# SOURCE_DATE_EPOCH).
function(talwick_date out epoch format)
    set(was_set NO)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(was_set YES)
        set(saved "$ENV{SOURCE_DATE_EPOCH}")
    endif()
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP date "${format}" UTC)
    if(was_set)
        set(ENV{SOURCE_DATE_EPOCH} "${saved}")
    else()
        unset(ENV{SOURCE_DATE_EPOCH})
    endif()
    set(${out} "${date}" PARENT_SCOPE)
endfunction()

talwick_date(TALWICK_DATE ${TALWICK_SOURCE_DATE} "%B %Y")
configure_file(doc/talwick.1.in ${PROJECT_BINARY_DIR}/talwick.1 @ONLY)

set(CPACK_PACKAGE_NAME talwick)
set(CPACK_PACKAGE_VENDOR "The talwick developers")
set(CPACK_PACKAGE_CONTACT "The talwick developers <talwick@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "converts a BREX gateway configuration into a MORLAN node map")
set(CPACK_PACKAGE_DESCRIPTION "\
talwick reads the configuration file of a BREX mail gateway and writes the
node map file that MORLAN reads: one record for every site with a full
zone:net/node network address.
.
The new node map replaces the earlier one only once it is complete, so a
failed or interrupted run leaves the earlier map as it was. Read and write
errors are reported, and the exit status tells a script what happened.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES OFF)

if(TALWICK_PLATFORM STREQUAL dos)
    # One directory of 8.3 names, as DOS users unpack it; the text files
    # in CR LF.
    set(TALWICK_README_TXT ${PROJECT_BINARY_DIR}/README.TXT)
    configure_file(doc/readme-dos.txt ${TALWICK_README_TXT} @ONLY NEWLINE_STYLE DOS)
    install(PROGRAMS $<TARGET_FILE:talwick> DESTINATION . RENAME TALWICK.COM)
    install(FILES ${PROJECT_BINARY_DIR}/README.TXT DESTINATION .)
    install(FILES examples/gateway.cfg DESTINATION . RENAME GATEWAY.CFG)
    install(FILES examples/gateway.map DESTINATION . RENAME GATEWAY.MAP)
    set(TALWICK_INSTALLED TALWICK.COM README.TXT GATEWAY.CFG GATEWAY.MAP)
    # An 8.3 name, TALWK and the version's digits: cpack adds .zip.
    set(CPACK_PACKAGE_FILE_NAME
        "TALWK${PROJECT_VERSION_MAJOR}${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}")
    string(LENGTH "${CPACK_PACKAGE_FILE_NAME}" length)
    if(length GREATER 8)
        message(FATAL_ERROR "The DOS package name ${CPACK_PACKAGE_FILE_NAME} is no 8.3 name")
    endif()
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
elseif(TALWICK_PLATFORM STREQUAL win32)
    # One folder: the program, its README in CR LF and the example.
    set(TALWICK_README_TXT ${PROJECT_BINARY_DIR}/README.TXT)
    configure_file(doc/readme-windows.txt ${TALWICK_README_TXT} @ONLY NEWLINE_STYLE DOS)
    install(TARGETS talwick RUNTIME DESTINATION .)
    install(FILES ${PROJECT_BINARY_DIR}/README.TXT examples/gateway.cfg examples/gateway.map
        DESTINATION .)
    set(TALWICK_INSTALLED $<TARGET_FILE_NAME:talwick> README.TXT gateway.cfg gateway.map)
    set(CPACK_PACKAGE_FILE_NAME talwick-${PROJECT_VERSION}-windows-x64)
    set(CPACK_STRIP_FILES ON)
else()
    include(cmake/unix_package.cmake)
endif()

# cpack takes its time stamps from SOURCE_DATE_EPOCH; this file sets it to
# the commit's time when the caller did not.
set(TALWICK_CPACK_TIME ${PROJECT_BINARY_DIR}/cpack_time.cmake)
file(CONFIGURE OUTPUT ${TALWICK_CPACK_TIME} CONTENT "\
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${TALWICK_SOURCE_DATE})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${TALWICK_CPACK_TIME})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible_package.cmake)
include(CPack)
