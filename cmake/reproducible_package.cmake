# Run by cpack once a package is made: makes it again from the same staged
# files, so that two builds of one version give it byte for byte. cpack adds
# the files in the order the file system lists them, and a zip made by it
# carries the builder's user and group; here the files go in sorted by name,
# owned by root, each dated SOURCE_DATE_EPOCH (the version's date in NEWS.md).

set(epoch $ENV{SOURCE_DATE_EPOCH})
set(staged ${CPACK_TEMPORARY_DIRECTORY})
# The folder the archive's names start from: the staged folder itself, or
# the one above when the archive holds it as its top folder.
set(root ${staged})
set(top "")
if(CPACK_INCLUDE_TOPLEVEL_DIRECTORY)
    get_filename_component(root ${staged} DIRECTORY)
    get_filename_component(top ${staged} NAME)
endif()

# The folders that cpack and this script make take the builder's umask;
# the installation's own take 755.
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)

function(need program)
    find_program(${program}_PROGRAM ${program})
    if(NOT ${program}_PROGRAM)
        message(FATAL_ERROR "${program} is needed to make ${CPACK_PACKAGE_FILES} reproducible")
    endif()
endfunction()

function(run)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${root} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# Every staged file, named from `root`, in sorted order.
function(staged_files out)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${staged}/*)
    list(SORT files)
    set(${out} ${files} PARENT_SCOPE)
endfunction()

set(package ${CPACK_PACKAGE_FILES})
if(CPACK_GENERATOR STREQUAL "DEB")
    # dpkg-deb sorts the entries, owns them to root and dates them no later
    # than SOURCE_DATE_EPOCH; it takes the control file and the checksums
    # from cpack's work.
    need(dpkg-deb)
    need(touch)
    set(tree ${CPACK_TOPLEVEL_DIRECTORY}/reproducible)
    file(REMOVE_RECURSE ${tree})
    file(GLOB entries ${staged}/*)
    foreach(entry IN LISTS entries)
        get_filename_component(name ${entry} NAME)
        if(NOT name MATCHES "^(control|md5sums|debian-binary|control\\.tar\\..*|data\\.tar\\..*)$")
            file(COPY ${entry} DESTINATION ${tree})
        endif()
    endforeach()
    # cpack's Installed-Size is what the files take on its file system;
    # dpkg's, a KiB for each started KiB of a file, and one for a folder.
    file(GLOB_RECURSE files LIST_DIRECTORIES true ${tree}/*)
    set(kib 0)
    foreach(file IN LISTS files)
        if(IS_DIRECTORY ${file} OR IS_SYMLINK ${file})
            math(EXPR kib "${kib} + 1")
        else()
            file(SIZE ${file} size)
            math(EXPR kib "${kib} + (${size} + 1023) / 1024")
        endif()
    endforeach()
    set(meta ${CPACK_TOPLEVEL_DIRECTORY}/reproducible-control)
    file(REMOVE_RECURSE ${meta})
    file(READ ${staged}/control control)
    string(REGEX REPLACE "(^|\n)Installed-Size: [0-9]+" "\\1Installed-Size: ${kib}" control
        "${control}")
    file(WRITE ${meta}/control "${control}")
    file(STRINGS ${staged}/md5sums sums)
    list(SORT sums)
    list(JOIN sums "\n" sums)
    file(WRITE ${meta}/md5sums "${sums}\n")
    set(read_write OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(COPY ${meta}/control ${meta}/md5sums DESTINATION ${tree}/DEBIAN
        FILE_PERMISSIONS ${read_write}
        DIRECTORY_PERMISSIONS ${folder_mode})
    file(REMOVE_RECURSE ${meta})
    file(CHMOD ${tree} PERMISSIONS ${folder_mode})
    file(GLOB_RECURSE files LIST_DIRECTORIES true ${tree}/*)
    run(${touch_PROGRAM} -h -d @${epoch} -- ${files})
    file(REMOVE ${package})
    run(${dpkg-deb_PROGRAM} --root-owner-group -Zgzip --build ${tree} ${package})
    file(REMOVE_RECURSE ${tree})
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    need(tar)
    need(gzip)
    file(REMOVE ${package})
    if(NOT top)
        set(top .)
    endif()
    file(CHMOD ${staged} PERMISSIONS ${folder_mode})
    run(${tar_PROGRAM} --sort=name --owner=0 --group=0 --numeric-owner --mtime=@${epoch}
        --format=gnu -cf ${package}.tar -- ${top})
    run(${gzip_PROGRAM} -9n ${package}.tar)
    file(RENAME ${package}.tar.gz ${package})
elseif(CPACK_GENERATOR STREQUAL "ZIP")
    # Info-ZIP's zip -X stores no user, group or Unix times; its DOS times
    # are the files' own, in UTC here.
    need(zip)
    need(touch)
    staged_files(files)
    run(${touch_PROGRAM} -h -d @${epoch} -- ${files})
    file(REMOVE ${package})
    set(ENV{TZ} UTC)
    run(${zip_PROGRAM} -q -X -D -9 ${package} -- ${files})
else()
    message(FATAL_ERROR "No reproducible form known for ${CPACK_GENERATOR} packages")
endif()
