# Run by cpack once a package is made: gives it the upper-case name that DOS
# shows, TALWK120.ZIP rather than TALWK120.zip.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(folder "${package}" DIRECTORY)
    get_filename_component(name "${package}" NAME)
    string(TOUPPER "${name}" upper)
    if(NOT name STREQUAL upper)
        file(RENAME "${package}" "${folder}/${upper}")
    endif()
endforeach()
