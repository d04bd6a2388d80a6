# Sources of this folder: widget-free ones (what the store holds or reads, and
# network workers) into TM_CORE_SOURCES, widgets and forms into TM_GUI_SOURCES.
list(APPEND TM_UI_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/FileChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SetChart.cpp
)
