# Sources of this folder: widget-free ones (what the store holds or reads, and
# network workers) into TM_CORE_SOURCES, widgets and forms into TM_GUI_SOURCES.
list(APPEND TM_UI_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExchangeTime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Symbol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PriceFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PairDecimals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DbCandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CandleNews.h
  ${CMAKE_CURRENT_LIST_DIR}/FileChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SetChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RestClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoadExchangeInfo.cpp
)
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ListHtml.cpp
)
list(APPEND TM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ListEditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListSpot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListFutures.cpp
)
