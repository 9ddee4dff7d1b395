# Writes StringTables.rc into `out_dir`: one #include per string script of
# reflash/res/strings, in name order, so a new language joins by itself.
function(korvantel_string_tables_rc out_dir)
  file(GLOB scripts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/reflash/res/strings/*.rc)
  list(SORT scripts)
  set(text "// Made by the build from reflash/res/strings; do not edit.\n")
  foreach(script ${scripts})
    string(APPEND text "#include \"${script}\"\n")
  endforeach()
  file(CONFIGURE OUTPUT ${out_dir}/StringTables.rc CONTENT "${text}" @ONLY)
endfunction()
