# Sources of this folder: widget-free ones (what the store holds or reads, and
# network workers) into TM_CORE_SOURCES, widgets and forms into TM_GUI_SOURCES.
list(APPEND TM_UI_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TelegramFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TelegramQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TelegramOutbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SendTelegram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Signal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TelegramLevel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelFile.cpp
)
list(APPEND TM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SignalSet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignalSet.ui
  ${CMAKE_CURRENT_LIST_DIR}/LevelSetting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelSetting.ui
)
