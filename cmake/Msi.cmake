# The Windows Installer package, made by wixl (Debian's wixl, from msitools)
# from dist/win/Korvantel.wxs: the two programs and the reflash program's console
# launcher, stripped (cmake/DebugInfo.cmake) and signed first in a signed build.

find_program(KORVANTEL_WIXL wixl)
if(NOT KORVANTEL_WIXL)
  message(STATUS "wixl not found (Debian package wixl): no Windows Installer package")
endif()

# korvantel_msi(TARGET OUTPUT VERSION): a target that makes OUTPUT, the package
# of the programs as built, carrying VERSION (up to four dotted numbers).
function(korvantel_msi target output version)
  if(NOT KORVANTEL_WIXL)
    return()
  endif()
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)")
    message(FATAL_ERROR "Package version ${version} needs at least three numbers")
  endif()
  # Where newer packages begin: Windows Installer compares three parts only.
  math(EXPR next_build "${CMAKE_MATCH_3} + 1")
  set(next_version "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${next_build}")
  set(wxs ${CMAKE_SOURCE_DIR}/dist/win/Korvantel.wxs)
  set(icon ${CMAKE_SOURCE_DIR}/reflash/res/win/KorvantelReflash.ico)
  # wixl finds the files of the package in the folder it runs in.
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${target}-files)
  set(sign "")
  if(KORVANTEL_SIGNED)
    set(sign COMMAND ${KORVANTEL_SIGN_COMMAND} ${output})
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:KorvantelReflash>
            $<TARGET_FILE:KorvantelReflashConsole> $<TARGET_FILE:KorMagn> ${icon} ${stage}
    COMMAND ${CMAKE_COMMAND} -E chdir ${stage}
            ${KORVANTEL_WIXL} -a x64 -D Version=${version} -D NextVersion=${next_version} -o ${output} ${wxs}
    ${sign}
    DEPENDS KorvantelReflash KorvantelReflashConsole KorMagn ${wxs} ${icon}
    COMMENT "Windows Installer package ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

# The build's package, build-win/Korvantel-<version>.msi, made by the target msi.
if(KORVANTEL_WIXL)
  set(KORVANTEL_MSI ${CMAKE_BINARY_DIR}/Korvantel-${PROJECT_VERSION}.msi)
  korvantel_msi(msi ${KORVANTEL_MSI} ${PROJECT_VERSION})
endif()
