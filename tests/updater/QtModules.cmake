# cmake -DPROGRAM=<file> -P QtModules.cmake
# Fails when PROGRAM loads a Qt module other than Core, Gui, Widgets and
# Network (the updater must not drag in the program's stream code).
file(GET_RUNTIME_DEPENDENCIES EXECUTABLES ${PROGRAM}
     RESOLVED_DEPENDENCIES_VAR resolved UNRESOLVED_DEPENDENCIES_VAR unresolved)
set(modules)
foreach(library ${resolved} ${unresolved})
  get_filename_component(name ${library} NAME)
  if(name MATCHES "^(lib)?Qt5([A-Za-z]+)\\.(so|dll)")
    list(APPEND modules ${CMAKE_MATCH_2})
  endif()
endforeach()
list(SORT modules)
message(STATUS "Qt modules of ${PROGRAM}: ${modules}")
if(NOT modules STREQUAL "Core;Gui;Network;Widgets")
  message(FATAL_ERROR "expected the Qt modules Core;Gui;Network;Widgets, found: ${modules}")
endif()
