# Fails unless the manifest inside PROGRAM asks for UI access exactly as
# EXPECTED ("true" or "false") says: Windows refuses to start an unsigned
# program that asks for it.
file(STRINGS ${PROGRAM} requests REGEX "uiAccess=\"[a-zA-Z]*\"")
if(NOT requests)
  message(FATAL_ERROR "${PROGRAM} carries no manifest with a uiAccess request")
endif()
foreach(request IN LISTS requests)
  string(REGEX MATCH "uiAccess=\"([a-zA-Z]*)\"" _ "${request}")
  if(NOT CMAKE_MATCH_1 STREQUAL EXPECTED)
    message(FATAL_ERROR "${PROGRAM} asks for uiAccess=\"${CMAKE_MATCH_1}\", expected \"${EXPECTED}\"")
  endif()
endforeach()
message(STATUS "${PROGRAM}: uiAccess=\"${EXPECTED}\"")
