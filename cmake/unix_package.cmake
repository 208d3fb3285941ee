# The Unix layout, the .tar.gz and the .deb: the program, its manual page,
# and beside the README and the example the copyright and a changelog made
# from NEWS.md, compressed as Debian has them.

include(GNUInstallDirs)
find_program(GZIP_PROGRAM gzip REQUIRED)
find_program(AWK_PROGRAM NAMES mawk gawk awk REQUIRED)

# Each version's entry is dated by its heading in NEWS.md; the version
# being built, as the packages are. Each entry stays older than the one
# above it, as Debian wants, should two versions share a day.
set(dates "")
set(newer "")
foreach(version IN LISTS TALWICK_NEWS_VERSIONS)
    set(epoch ${TALWICK_NEWS_DATE_${version}})
    if(version STREQUAL PROJECT_VERSION)
        set(epoch ${TALWICK_SOURCE_DATE})
    endif()
    if(newer AND NOT epoch LESS newer)
        math(EXPR epoch "${newer} - 1")
    endif()
    set(newer ${epoch})
    talwick_date(date ${epoch} "%a, %d %b %Y %H:%M:%S +0000")
    string(APPEND dates "${version} ${date}\n")
endforeach()
# Written only when it changes, so that nothing is remade for nothing; and
# taken as it is, unlike file(CONFIGURE), which would expand ${...} and @...@.
function(write_if_changed path content)
    if(EXISTS ${path})
        file(READ ${path} old)
        if(old STREQUAL content)
            return()
        endif()
    endif()
    file(WRITE ${path} "${content}")
endfunction()
write_if_changed(${PROJECT_BINARY_DIR}/changelog.dates "${dates}")
execute_process(COMMAND ${AWK_PROGRAM} -v package=${PROJECT_NAME}
        "-v" "maintainer=${CPACK_PACKAGE_CONTACT}" -f ${PROJECT_SOURCE_DIR}/cmake/changelog.awk
        ${PROJECT_BINARY_DIR}/changelog.dates ${PROJECT_SOURCE_DIR}/NEWS.md
    OUTPUT_VARIABLE changelog COMMAND_ERROR_IS_FATAL ANY)
write_if_changed(${PROJECT_BINARY_DIR}/changelog "${changelog}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/NEWS.md ${PROJECT_SOURCE_DIR}/cmake/changelog.awk)

# gzip -n leaves out the name and the time.
foreach(file talwick.1 changelog)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
        COMMAND ${GZIP_PROGRAM} -9nkf ${PROJECT_BINARY_DIR}/${file}
        DEPENDS ${PROJECT_BINARY_DIR}/${file} VERBATIM)
endforeach()
add_custom_target(compressed_docs ALL
    DEPENDS ${PROJECT_BINARY_DIR}/talwick.1.gz ${PROJECT_BINARY_DIR}/changelog.gz)

install(TARGETS talwick RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped program keeps no compiler banner and no notes.
install(CODE "
if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:talwick>\"
        COMMAND_ERROR_IS_FATAL ANY)
endif()")
install(FILES ${PROJECT_BINARY_DIR}/talwick.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md examples/gateway.cfg examples/gateway.map doc/copyright
    ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
    RENAME talwick)
set(TALWICK_INSTALLED ${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:talwick>
    ${CMAKE_INSTALL_MANDIR}/man1/talwick.1.gz ${CMAKE_INSTALL_DOCDIR}/README.md
    ${CMAKE_INSTALL_DOCDIR}/gateway.cfg ${CMAKE_INSTALL_DOCDIR}/gateway.map
    ${CMAKE_INSTALL_DOCDIR}/copyright ${CMAKE_INSTALL_DOCDIR}/changelog.gz)

set(CPACK_GENERATOR TGZ DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are those of the program as linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
