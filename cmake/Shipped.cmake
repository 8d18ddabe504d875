# lngpack_shipped(TARGET): what ships keeps no symbols of its own; they go to TARGET.debug beside
# it (gdb: symbol-file TARGET.debug). objcopy would stamp the time into a PE header;
# SOURCE_DATE_EPOCH=0 keeps it empty. Section names of eight letters at most, as in any stripped
# exe: a longer one (.eh_frame) would need a name table at the end, which leaves the exe a length
# that a signature pads.
#
# With MinGW its link also drops the unused functions of the static runtime, which ld's own
# script keeps (cmake/gc-link.sh); MSVC's /OPT:REF already does.
function(lngpack_shipped target)
  if(MSVC)
    return()
  endif()
  if(MINGW)
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
      "bash \"${PROJECT_SOURCE_DIR}/cmake/gc-link.sh\" \"${CMAKE_LINKER}\" \"${CMAKE_OBJDUMP}\"")
    # A change to the script links again.
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/gc-link.sh)
  endif()
  set(pe_options)
  if(WIN32)
    set(pe_options --long-section-names disable)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE_DIR:${target}>/${target}.debug
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
      ${CMAKE_OBJCOPY} --strip-all ${pe_options} $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
