# Sources of this folder: what the updater shares with the program into
# TM_BASE_SOURCES, widget-free ones (what the store holds or reads, and
# network workers) into TM_CORE_SOURCES, widgets and forms into TM_GUI_SOURCES.
list(APPEND TM_UI_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND TM_BASE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Setting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Executables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallPlan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpBody.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManifestFetch.cpp
)
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Services.cpp
)
list(APPEND TM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MainWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Update.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindow.ui
)
