# A .COM program of the DOS build: linked by cmake/dos-com.ld into an ELF
# file at offset 100h, of which objcopy keeps the loaded bytes, in place:
# what DOS loads. A link that wrote anything but ELF fails here.
function(talwick_dos_com target)
    set(script ${PROJECT_SOURCE_DIR}/cmake/dos-com.ld)
    set_target_properties(${target} PROPERTIES SUFFIX .com LINK_DEPENDS ${script})
    target_link_options(${target} PRIVATE -T ${script})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} -I elf32-i386 -O binary $<TARGET_FILE:${target}>
        VERBATIM)
endfunction()
