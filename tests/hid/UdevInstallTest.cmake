# Installs the udev component into a temporary prefix and checks what landed.
file(REMOVE_RECURSE ${PREFIX})
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component udev
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "install failed: ${result}")
endif()
set(rules ${PREFIX}/lib/udev/rules.d/70-korvantel.rules)
if(NOT EXISTS ${rules})
  message(FATAL_ERROR "${rules} not installed")
endif()
if(NOT EXISTS ${PREFIX}/lib/udev/korvantel-hid-id)
  message(FATAL_ERROR "the udev helper is not installed")
endif()
file(READ ${rules} text)
# The rule names the helper where it was configured to be installed.
string(FIND "${text}" "/lib/udev/korvantel-hid-id %S%p" at)
string(FIND "${text}" "TAG+=\"uaccess\"" uaccess)
if(at EQUAL -1 OR uaccess EQUAL -1)
  message(FATAL_ERROR "unexpected rule:\n${text}")
endif()
