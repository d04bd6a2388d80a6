# Sources of this folder: widget-free ones (what the store holds or reads, and
# network workers) into TM_CORE_SOURCES, widgets and forms into TM_GUI_SOURCES.
list(APPEND TM_UI_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DepthEvent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthSnapshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthBook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StreamBudget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DepthStreamHub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MarketBook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrderBook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrderBookF.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypicalSize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BookScanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadSpot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadFutures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TableRows.cpp
)
list(APPEND TM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MaxLimit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiFilter.ui
)
