# A system DLL that only the windows need is loaded when a window first calls
# into it rather than when the program starts: under Wine the window DLLs
# (user32 and those built on it) cost most of a command line's start-up, and on
# Windows they bring the window station's set-up with them.
#
# korvantel_delay_load(TARGET NAME...) links TARGET against delay-load import
# libraries named as the system's (libNAME.a, in build-win/delayload/TARGET),
# made with dlltool from the functions of the system's own import libraries.
# Their folder comes first in TARGET's library search path, so every -lNAME of
# the link, the libraries' own and the compiler's default ones alike, takes them.
find_program(KORVANTEL_DLLTOOL NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-dlltool
  x86_64-w64-mingw32-dlltool dlltool REQUIRED)

function(korvantel_delay_load target)
  set(dir ${CMAKE_BINARY_DIR}/delayload/${target})
  set(libraries "")
  foreach(name IN LISTS ARGN)
    find_library(KORVANTEL_IMPORTLIB_${name} ${name} REQUIRED)
    set(out ${dir}/lib${name}.a)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${KORVANTEL_DLLTOOL}
              -DIMPORTLIB=${KORVANTEL_IMPORTLIB_${name}} -DDLL=${name}.dll -DOUT=${out}
              -P ${CMAKE_SOURCE_DIR}/cmake/MakeDelayLib.cmake
      DEPENDS ${CMAKE_SOURCE_DIR}/cmake/MakeDelayLib.cmake
      COMMENT "Delay-load import library for ${name}.dll"
      VERBATIM)
    list(APPEND libraries ${out})
  endforeach()
  add_custom_target(${target}_delayload DEPENDS ${libraries})
  add_dependencies(${target} ${target}_delayload)
  target_link_directories(${target} BEFORE PRIVATE ${dir})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${libraries})
endfunction()
