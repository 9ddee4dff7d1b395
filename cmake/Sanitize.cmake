# Sanitizer and fuzzing builds. A sanitizer finding must fail the run, so
# nothing recovers; the fuzz build adds libFuzzer's coverage hooks everywhere
# and links its driver only into the fuzz targets.
if(KORVANTEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVANTEL_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  if(NOT KORVANTEL_SANITIZE)
    set(KORVANTEL_SANITIZE address,undefined)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(KORVANTEL_SANITIZE)
  add_compile_options(-fsanitize=${KORVANTEL_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KORVANTEL_SANITIZE} -fno-sanitize-recover=all)
endif()
