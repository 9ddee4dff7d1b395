# Raw resources compiled into the reflash program next to its string tables.
# Each entry is "TYPE:ID:LANG:PATH" (the file's bytes) or "text:TYPE:ID:LANG:TEXT"
# (the text as UTF-16 with a terminating zero unit); numbers decimal or 0x-hex.
# A built-in image N is "10:N:0:image.img", "text:6:N+1:0:name", "text:6:N+2:0:version";
# N = 1997 is the current image, the others count up from 2000 in steps of 2.
# The shipped program has none.
set(KORVANTEL_RAW_RESOURCES "" CACHE STRING "Raw resources compiled into the reflash program")

# Makes the static library TARGET holding the program's string tables and the
# raw resources RAW (a list of entries as above). Relative paths name files
# beside the string scripts; a path that a rule of the calling folder makes is
# made before the tables.
function(korvantel_add_program_resources target raw)
  set(res_dir ${CMAKE_SOURCE_DIR}/reflash/res)
  file(GLOB scripts CONFIGURE_DEPENDS ${res_dir}/strings/*.rc)
  list(SORT scripts)
  set(raw_args)
  set(raw_files)
  foreach(entry ${raw})
    if(entry MATCHES "^text:(.*)$")
      list(APPEND raw_args --raw-text "${CMAKE_MATCH_1}")
    else()
      string(REGEX MATCH "^[^:]*:[^:]*:[^:]*:" raw_key "${entry}")
      string(REGEX REPLACE "^[^:]*:[^:]*:[^:]*:" "" raw_path "${entry}")
      cmake_path(ABSOLUTE_PATH raw_path BASE_DIRECTORY ${res_dir})
      list(APPEND raw_args --raw "${raw_key}${raw_path}")
      list(APPEND raw_files "${raw_path}")
    endif()
  endforeach()
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND rc2tables --output ${generated} ${raw_args} ${scripts}
    DEPENDS rc2tables ${scripts} ${raw_files}
    COMMENT "Compiling the string tables of ${target}"
    VERBATIM)
  add_library(${target} STATIC ${generated})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC korvantel_platform)
endfunction()
