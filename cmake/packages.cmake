# What is installed, and the packages made of it. Two builds of one version,
# in any folders, with git or without, make the same packages byte for
# byte: every date in them is the version's date, from NEWS.md's text,
# never a clock's or a file's time.

# Folders made by the installation do not depend on the builder's umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Each version's heading in NEWS.md, "## VERSION (YYYY-MM-DD)", dates it:
# TALWICK_NEWS_VERSIONS lists the versions, newest first, and
# TALWICK_NEWS_DATE_<version> holds each one's date at noon UTC, in
# seconds since 1970.
function(talwick_noon out date)
    string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" date "${date}")
    math(EXPR y "${CMAKE_MATCH_1}")
    math(EXPR m "${CMAKE_MATCH_2}")
    math(EXPR d "${CMAKE_MATCH_3}")
    # The days since 1970 of a civil date, with the year taken from March
    # on, so that a leap day ends it.
    if(m LESS_EQUAL 2)
        math(EXPR y "${y} - 1")
        math(EXPR m "${m} + 9")
    else()
        math(EXPR m "${m} - 3")
    endif()
    math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400
        + (153 * ${m} + 2) / 5 + ${d} - 1 - 719468")
    math(EXPR seconds "${days} * 86400 + 12 * 3600")
    set(${out} ${seconds} PARENT_SCOPE)
endfunction()
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS.md headings REGEX "^## ")
set(TALWICK_NEWS_VERSIONS "")
foreach(heading IN LISTS headings)
    if(NOT heading MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9])\\)$")
        message(FATAL_ERROR "NEWS.md: \"${heading}\" is not \"## VERSION (YYYY-MM-DD)\"")
    endif()
    list(APPEND TALWICK_NEWS_VERSIONS ${CMAKE_MATCH_1})
    talwick_noon(TALWICK_NEWS_DATE_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()
if(NOT DEFINED TALWICK_NEWS_DATE_${PROJECT_VERSION})
    message(FATAL_ERROR "NEWS.md has no heading \"## ${PROJECT_VERSION} (YYYY-MM-DD)\"")
endif()
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/NEWS.md)
# SOURCE_DATE_EPOCH, when set, wins, as everywhere.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(TALWICK_SOURCE_DATE $ENV{SOURCE_DATE_EPOCH})
else()
    set(TALWICK_SOURCE_DATE ${TALWICK_NEWS_DATE_${PROJECT_VERSION}})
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
# the version's date when the caller did not.
set(TALWICK_CPACK_TIME ${PROJECT_BINARY_DIR}/cpack_time.cmake)
file(CONFIGURE OUTPUT ${TALWICK_CPACK_TIME} CONTENT "\
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${TALWICK_SOURCE_DATE})
endif()
")
set(CPACK_PROJECT_CONFIG_FILE ${TALWICK_CPACK_TIME})
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible_package.cmake)
include(CPack)
