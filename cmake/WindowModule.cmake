# libkorvantel-wx.so: the reflash program's windows (toolkit start-up, message
# boxes, dialogs and their presenters), loaded by the program only when a
# window is to be shown. It is built from the objects of those libraries alone;
# everything else it calls (application, texts, trace, platform) it finds in
# the program that loads it, so there is one of each.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(korvantel-wx MODULE
  ${CMAKE_SOURCE_DIR}/reflash/ui/wx/WxWindowModule.cpp
  $<TARGET_OBJECTS:korvantel_platform_wx>
  $<TARGET_OBJECTS:korvantel_dialogs_wx>
  $<TARGET_OBJECTS:korvantel_dialogs>)
target_include_directories(korvantel-wx PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(korvantel-wx SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(korvantel-wx PRIVATE ${wxWidgets_DEFINITIONS})
target_link_libraries(korvantel-wx PRIVATE ${wxWidgets_LIBRARIES} Threads::Threads)
set_target_properties(korvantel-wx PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${KORVANTEL_MODULE_DIR})
# Building the program builds its windows.
add_dependencies(KorvantelReflash korvantel-wx)
# A folder below the library folder's own: a private module needs no ldconfig.
install(TARGETS korvantel-wx LIBRARY DESTINATION ${KORVANTEL_MODULE_DIR})
