# Authenticode signing of the Windows build. A release names its certificate
# and key here (they never lie in the tree); the programs, KorCom.dll and the
# package are then signed by dist/win/authenticode-sign.sh, the script the
# signing test checks. Without them nothing is signed.
set(KORVANTEL_SIGN_CERT "" CACHE FILEPATH
  "Code-signing certificate (PEM or DER) for the Windows programs and package; empty signs nothing")
set(KORVANTEL_SIGN_KEY "" CACHE FILEPATH "Private key of KORVANTEL_SIGN_CERT")
set(KORVANTEL_SIGN_PASSWORD_FILE "" CACHE FILEPATH "File holding the key's password, if it has one")
set(KORVANTEL_SIGN_TIMESTAMP_URL "" CACHE STRING "RFC 3161 time-stamp server; empty: no time stamp")
set(KORVANTEL_SIGN_SCRIPT ${CMAKE_SOURCE_DIR}/dist/win/authenticode-sign.sh)

if(KORVANTEL_SIGN_CERT AND KORVANTEL_SIGN_KEY)
  foreach(file KORVANTEL_SIGN_CERT KORVANTEL_SIGN_KEY KORVANTEL_SIGN_PASSWORD_FILE)
    if(${file} AND NOT EXISTS ${${file}})
      message(FATAL_ERROR "${file}: no file ${${file}}")
    endif()
  endforeach()
  set(KORVANTEL_SIGNED ON)
  find_program(KORVANTEL_OSSLSIGNCODE osslsigncode REQUIRED)
  set(KORVANTEL_SIGN_COMMAND ${KORVANTEL_SIGN_SCRIPT}
    --cert ${KORVANTEL_SIGN_CERT} --key ${KORVANTEL_SIGN_KEY})
  if(KORVANTEL_SIGN_PASSWORD_FILE)
    list(APPEND KORVANTEL_SIGN_COMMAND --password-file ${KORVANTEL_SIGN_PASSWORD_FILE})
  endif()
  if(KORVANTEL_SIGN_TIMESTAMP_URL)
    list(APPEND KORVANTEL_SIGN_COMMAND --timestamp ${KORVANTEL_SIGN_TIMESTAMP_URL})
  endif()
  message(STATUS "Signing the programs, KorCom.dll and the package with ${KORVANTEL_SIGN_CERT}")
elseif(KORVANTEL_SIGN_CERT OR KORVANTEL_SIGN_KEY)
  message(FATAL_ERROR "Signing needs both KORVANTEL_SIGN_CERT and KORVANTEL_SIGN_KEY")
else()
  set(KORVANTEL_SIGNED OFF)
  set(KORVANTEL_SIGN_COMMAND "")
  message(STATUS "No code-signing certificate (KORVANTEL_SIGN_CERT, KORVANTEL_SIGN_KEY): "
                 "nothing is signed, and KorMagn asks for no UI access")
endif()

# KorMagn's UI access (its lens over elevated windows) is granted by Windows
# only to a signed program in a secure folder; an unsigned one asking for it
# is not started at all.
if(KORVANTEL_SIGNED)
  set(KORVANTEL_UIACCESS true)
else()
  set(KORVANTEL_UIACCESS false)
endif()

# Signs TARGET's file in place each time it is linked, in a signed build.
function(korvantel_sign_target target)
  if(KORVANTEL_SIGNED)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${KORVANTEL_SIGN_COMMAND} $<TARGET_FILE:${target}> VERBATIM)
  endif()
endfunction()
