# Install layout (GNUInstallDirs) and the Debian package (cpack -G DEB).

install(TARGETS KorvantelReflash KorMagn korimg korvantel-sim
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The emulated driver component is for trying the program without a touchpad:
# only `cmake --install build --component emulation` puts it in place, in a
# private folder off the library path, where no real driver's name is shadowed.
if(TARGET KorCom)
  install(TARGETS KorCom
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvantel/emulation
    COMPONENT emulation EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_SOURCE_DIR}/sim/api/libKorCom.so.manifest
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvantel/emulation
    COMPONENT emulation EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME korvantel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvantel")
set(CPACK_PACKAGE_CONTACT "Korvantel touchpad team <touchpad@korvantel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touchpad firmware writer and lens magnifier")
# The summary comes first on its own; CPack indents the lines of the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "KorvantelReflash writes new firmware into a Korvantel touchpad over the\ndriver's component API, HID vendor reports or SMBus, from its window or\nfrom the command line. KorMagn magnifies the screen in a lens that follows\nthe pointer. korimg and korvantel-sim make firmware images and emulated\ntouchpads to try both without hardware.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The run lock's folder exists from installation on, not only after a reboot.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/dist/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
