# Sources of this folder: widget-free ones (what the store holds or reads, and
# network workers) into TM_CORE_SOURCES, widgets and forms into TM_GUI_SOURCES.
list(APPEND TM_UI_DIRS ${CMAKE_CURRENT_LIST_DIR})
list(APPEND TM_CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/KlineParse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MarketKlines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CandleSpotSocet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CandleFutureSocet.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CandleLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Scale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PriceAxis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimeAxis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CoordChart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LabelLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DensityWalls.cpp
)
# The painters and the view live in a QGraphicsScene, which Qt puts in its
# widget module; the geometry tables, labels and conversions above stay core.
list(APPEND TM_GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ShapeBatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Axes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Candles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Graphics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PriceLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DensityLevel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignalLevel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WallBands.cpp
)
