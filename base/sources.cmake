# Sources of this folder: what both programs share (logging, the settings
# file and the records it fills, the endpoint file, the hand-over between
# the programs) into TM_BASE_SOURCES. The one member of Endpoints that needs
# WebSockets goes into the core library, so the updater never links them.
list(APPEND TM_BASE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Setting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Executables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Language.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Endpoints.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WorkFolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstallPlan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpBody.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManifestFetch.cpp
)
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/EndpointsSocket.cpp
)
