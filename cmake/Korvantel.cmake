# korvantel_test(NAME [XVFB] LABEL <unit|e2e|gui|bench-smoke> SOURCES ... LIBS ...)
# XVFB runs the program on a private X server.
# One test program per group of related cases; ctest runs each program once.
function(korvantel_test name)
  cmake_parse_arguments(T "XVFB" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  # The sanitizer pass runs the unit and e2e labels only; the window tests
  # and the benchmarks are not worth their build time there.
  if(KORVANTEL_SANITIZE AND NOT T_LABEL MATCHES "^(unit|e2e)$")
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  # The test code itself runs for moments: unoptimised it builds in two thirds
  # of the time, while the code under test keeps the tree's flags.
  target_compile_options(${name} PRIVATE -O0)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_XVFB)
    # Window tests get a private X server of their own.
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # No test reads the machine's registry files or writes the real log folder.
  set(sandbox ${CMAKE_BINARY_DIR}/test-sandbox)
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "KORVANTEL_HKLM=${sandbox}/hklm.reg;KORVANTEL_HKCU=${sandbox}/hkcu.reg;KORVANTEL_COMMON_APPDATA=${sandbox}/appdata;KORVANTEL_UI=console;KORVANTEL_POWEROFF_RECORD=${sandbox}/poweroff.log")
endfunction()

# Adds every existing subfolder that has its own CMakeLists.txt.
function(korvantel_add_existing_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every subfolder that has its own CMakeLists.txt, in name order, so a new
# area joins the build without touching its parent's list.
function(korvantel_add_all_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(dir ${child} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()
