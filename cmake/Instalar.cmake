# `cmake --install` and the Debian package: the programs in bin/, the installation data (empty
# tables, catalogues, dictionaries, code tables, language libraries, help books) in
# share/tarvimo/instalacion/, from which each user's installation is made on first start, the
# desktop entry and the icon where desktops look for them. Tests, benchmarks and build-machine
# tools are never installed.
include(GNUInstallDirs)

install(TARGETS tarvimo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tarvimo)
  install(TARGETS tarvimo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The same data the build's tarvimo-cli instalar copies; the marker file of the build is not
# part of it.
install(DIRECTORY ${CMAKE_BINARY_DIR}/instalacion/datos ${CMAKE_BINARY_DIR}/instalacion/local
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvimo/instalacion)

set(escritorio ${PROJECT_SOURCE_DIR}/resources/escritorio)
install(FILES ${escritorio}/tarvimo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${escritorio}/tarvimo.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(lado 48 128 256)
  install(FILES ${escritorio}/tarvimo-${lado}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${lado}x${lado}/apps
          RENAME tarvimo.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvimo)

# The Debian package: `cpack -G DEB --config build/CPackConfig.cmake` (README.md).
set(CPACK_PACKAGE_NAME tarvimo)
set(CPACK_PACKAGE_VENDOR "Norvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarvimo 99 <tarvimo@norvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "capital gains of the 1999 Spanish income-tax return (IRPF)")
set(CPACK_PACKAGE_DESCRIPTION "Tarvimo 99 keeps a register of holders and their share \
operations, values every sale against the oldest lots first and shows the gains and losses of \
1999 in groups F2 and F3 of the return. Castilian, Catalan, Galician and Valencian.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# The package carries no debugging information; a RelWithDebInfo build keeps its own.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (Qt 6, the C++ runtime) become the package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs and menus (print, page setup, files, a line editor's pop-up) speak the
# interface language with Debian's Qt translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# Fonts are not a library dependency, yet without one no text is drawn; the About box's links
# open through the desktop's launcher.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils")
include(CPack)
