# The Windows programs are installed without their debug information (most of
# their size); it stays beside each program in the build as <program>.debug,
# which the program names (a GNU debug link) so debuggers and crash-report
# tools find it. The target debuginfo packs those files for a release:
# Korvantel-<version>-debug.zip, kept with the package, never installed by it.

# Moves TARGET's debug information into its .debug file each time it is
# linked; called before the program is signed, since stripping changes the file.
function(korvantel_split_debug_info target)
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY KORVANTEL_DEBUG_TARGETS ${target})
endfunction()

# Made once every program is known (at the end of the top folder).
function(korvantel_debuginfo_target)
  get_property(targets GLOBAL PROPERTY KORVANTEL_DEBUG_TARGETS)
  set(files "")
  foreach(target IN LISTS targets)
    list(APPEND files $<TARGET_FILE_NAME:${target}>.debug)
  endforeach()
  set(archive ${CMAKE_BINARY_DIR}/Korvantel-${PROJECT_VERSION}-debug.zip)
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip ${files}
    WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    DEPENDS ${targets}
    COMMENT "Debug information of the programs: ${archive}"
    VERBATIM)
  add_custom_target(debuginfo DEPENDS ${archive})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL korvantel_debuginfo_target)
