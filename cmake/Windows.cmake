# The Windows build (mingw-w64, see cmake/toolchains/mingw-w64.cmake): the same
# sources, the Win32 backends, and the tests run through Wine.

# GoogleTest from Debian's source package, built with the cross compilers.
set(KORVANTEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# googletest is not ours: its warnings must not stop our build.
add_subdirectory(${KORVANTEL_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Wine keeps its state (registry, C:\ProgramData) in a prefix of this build's
# own, so no test reaches the developer's ~/.wine.
set(KORVANTEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# Every Wine process of the tests: no .NET or browser engine to install, and
# Wine's HID bus driver off, so that the host's own HID devices, a touchpad
# among them, never reach a test, whichever process starts the prefix's services.
set(KORVANTEL_WINE_OVERRIDES "WINEDLLOVERRIDES=mscoree,mshtml=\;winebus.sys=d")

# korvantel_win_test(NAME [LABEL l] [TIMEOUT s] SOURCES ... LIBS ... [ARGS ...])
# One ctest test per program: each Wine process start costs about a second.
function(korvantel_win_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  korvantel_win_test_environment(${name} ${T_TIMEOUT} "${T_LABEL}")
endfunction()

# The sandbox every Windows test runs in: Wine's prefix in the build folder, its
# debug output off, an English locale unless a test asks for another, and the
# same record-instead switches as on Linux.
function(korvantel_win_test_environment name timeout extra_label)
  set(sandbox ${CMAKE_BINARY_DIR}/test-sandbox)
  set_tests_properties(${name} PROPERTIES
    LABELS "win;${extra_label}" TIMEOUT ${timeout}
    FIXTURES_REQUIRED korvantel_wineprefix
    ENVIRONMENT "WINEPREFIX=${KORVANTEL_WINEPREFIX};WINEDEBUG=-all;LC_ALL=C.UTF-8;${KORVANTEL_WINE_OVERRIDES};KORVANTEL_COMMON_APPDATA=${sandbox}/appdata;KORVANTEL_UI=console;KORVANTEL_POWEROFF_RECORD=${sandbox}/poweroff.log")
endfunction()

# Resource scripts: windres, reading our UTF-8 scripts as UTF-8.
enable_language(RC)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
# The version resources (reflash/res/win/VersionInfo.rc) carry the project's one version.
set(KORVANTEL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(KORVANTEL_VERSION_HEADER ${KORVANTEL_GENERATED_DIR}/KorvantelVersion.h)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    set(PROJECT_VERSION_${part} 0)
  endif()
endforeach()
file(CONFIGURE OUTPUT ${KORVANTEL_VERSION_HEADER} CONTENT [[
// Made by the build from the project's version; do not edit.
#define KORVANTEL_VERSION_NUMBERS @PROJECT_VERSION_MAJOR@,@PROJECT_VERSION_MINOR@,@PROJECT_VERSION_PATCH@,@PROJECT_VERSION_TWEAK@
#define KORVANTEL_VERSION_TEXT "@PROJECT_VERSION_MAJOR@.@PROJECT_VERSION_MINOR@.@PROJECT_VERSION_PATCH@.@PROJECT_VERSION_TWEAK@"
]] @ONLY)

# The C99 forms of printf and its relatives: the system runtime's own cut
# text at the buffer's end without a terminator and know no %zu or %lld.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1)

# The window DLLs loaded when a window first needs them.
include(${CMAKE_CURRENT_LIST_DIR}/DelayLoad.cmake)
# Programs installed without their debug information, which is kept beside them.
include(${CMAKE_CURRENT_LIST_DIR}/DebugInfo.cmake)
# Authenticode signing when the build is given a certificate, and the package.
include(${CMAKE_CURRENT_LIST_DIR}/Signing.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Msi.cmake)
