# The Debian package: `cpack -G DEB` in a build folder (or
# scripts/package.sh) makes tidemarker_<version>_<arch>.deb.
#
# Inside it the program, the updater and the style sheets live in
# /opt/tidemarker, next to the mark that tells both programs the package
# manager keeps them; /usr/bin/tidemarker starts the program in the user's
# own working folder (resources/package/tidemarker.in), and the desktop entry
# and the icon put it in the applications menu.
#
# Everything here is the install component "package", which a plain
# `cmake --install` leaves out: that one still puts the program, the updater
# and template/ side by side in the prefix, as before.
set(TM_PACKAGE_PROGRAM_DIR opt/tidemarker)
set(TM_LAUNCHER_TO_PROGRAM ../../${TM_PACKAGE_PROGRAM_DIR})
configure_file(${CMAKE_SOURCE_DIR}/resources/package/tidemarker.in ${CMAKE_BINARY_DIR}/package/tidemarker @ONLY)

install(TARGETS Tidemarker Update RUNTIME DESTINATION ${TM_PACKAGE_PROGRAM_DIR}
  COMPONENT package EXCLUDE_FROM_ALL)
install(DIRECTORY resources/template DESTINATION ${TM_PACKAGE_PROGRAM_DIR}
  COMPONENT package EXCLUDE_FROM_ALL)
install(FILES resources/package/package-managed DESTINATION ${TM_PACKAGE_PROGRAM_DIR}
  RENAME .package-managed COMPONENT package EXCLUDE_FROM_ALL)
install(PROGRAMS ${CMAKE_BINARY_DIR}/package/tidemarker DESTINATION usr/bin
  COMPONENT package EXCLUDE_FROM_ALL)
install(FILES resources/package/tidemarker.desktop DESTINATION usr/share/applications
  COMPONENT package EXCLUDE_FROM_ALL)
install(FILES resources/image/logo.png DESTINATION usr/share/icons/hicolor/256x256/apps
  RENAME tidemarker.png COMPONENT package EXCLUDE_FROM_ALL)
install(FILES resources/svg/logo.svg DESTINATION usr/share/icons/hicolor/scalable/apps
  RENAME tidemarker.svg COMPONENT package EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tidemarker)
set(CPACK_PACKAGE_VENDOR Tidemarker)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "order-book density screener for Binance spot and futures")
set(CPACK_PACKAGE_DESCRIPTION "Tidemarker watches Binance spot and USD-M futures, keeps a live copy of \
each watched pair's order book near the price, lists the largest resting orders, announces them in \
Telegram, fires price-level alerts and draws live candlestick charts.")
set(CPACK_PACKAGE_CONTACT "Tidemarker developers <developers@tidemarker.app>")
# One package of the one component, installed from the root.
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_COMPONENTS_ALL package)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
# A prerelease sorts before its release in Debian with "~": 0.9.0~beta.
string(REPLACE "-" "~" CPACK_DEBIAN_PACKAGE_VERSION "${TIDEMARKER_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found from the binaries: Qt, jemalloc, the C++ runtime. Not found there:
# the plugin Qt loads to open the wall journal's SQLite file.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5sql5-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
