# Sources of this folder: the widget-free composition root into
# TM_CORE_SOURCES (the tests build the program's services through it),
# widgets and forms into TM_GUI_SOURCES. Nothing in the libraries below
# includes a header of this folder: only the program, the tests and the
# benchmarks see it (TidemarkerShell).
list(APPEND TM_UI_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Services.cpp
)
list(APPEND TM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/MainWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Update.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindow.ui
)
