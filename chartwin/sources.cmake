# Sources of this folder: widget-free ones (what the store holds or reads, and
# network workers) into TM_CORE_SOURCES, widgets and forms into TM_GUI_SOURCES.
list(APPEND TM_UI_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SavedChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowPlacement.cpp
)
list(APPEND TM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SelectCoin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelectSymbol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemplateCharts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChartWindow.cpp
)
