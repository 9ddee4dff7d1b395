# Makes OUT, a delay-load import library for DLL with every function that the
# system's import library IMPORTLIB names (NM lists them, DLLTOOL makes it).
# Run by cmake -P from cmake/DelayLoad.cmake.
execute_process(COMMAND ${NM} -g --defined-only ${IMPORTLIB}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} ${IMPORTLIB} failed: ${result}")
endif()
string(REGEX MATCHALL " I __imp_[A-Za-z0-9_@?$]+" imports "${symbols}")
list(REMOVE_DUPLICATES imports)
set(def "LIBRARY ${DLL}\nEXPORTS\n")
foreach(import IN LISTS imports)
  string(REPLACE " I __imp_" "" name "${import}")
  string(APPEND def "  ${name}\n")
endforeach()
file(WRITE ${OUT}.def "${def}")
execute_process(COMMAND ${DLLTOOL} --def ${OUT}.def --dllname ${DLL} --output-delaylib ${OUT}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} for ${DLL} failed: ${result}")
endif()
