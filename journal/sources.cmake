# The wall journal: tracking, storage and the model are widget-free; the
# window, the notification dialog and the tray notifier are widgets.
list(APPEND TM_UI_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/WallEndRule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TradeStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WallStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TickerVolume.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WallJournal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WallHistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WallJournalModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JournalOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WallAlerts.cpp
)
list(APPEND TM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/WallJournalWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopNotifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotificationPopup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotifySettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NotifySettings.ui
)
