# Installing like a Linux desktop program: the programs in bin, the help pages in
# share/velm (the program finds them there when it has none beside it), a desktop entry
# and an icon; CPack turns the same layout into a Debian package.
include(GNUInstallDirs)

foreach(program velm velm-sim velm-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/HtmlHelp DESTINATION ${CMAKE_INSTALL_DATADIR}/velm)
install(FILES ${CMAKE_SOURCE_DIR}/resources/velm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/velm.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/velm-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME velm.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velm)
set(CPACK_PACKAGE_VENDOR "Brelt")
set(CPACK_PACKAGE_CONTACT "Brelt <support@brelt.de>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VELM Abzugstrainer - Druckverlauf am Waffenabzugshahn")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Trainingsstation für Sportschützen: misst mit einem Kraftsensor den Druckverlauf\nam Abzug, führt ZF-Messung, Plateautest und Abzugsgewicht durch und speichert\ndie Ergebnisse je Schütze. Enthält velm, den Simulator velm-sim und velm-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_STRIP_FILES ON)
# Qt's SQLite and PostgreSQL (club database) drivers are plugins, which no library lookup
# finds; the browser and mail program are reached through xdg-open.
set(velm_plugin_depends "libqt6sql6-sqlite, libqt6sql6-psql")
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
find_program(FILE_PROGRAM file)
if(DPKG_SHLIBDEPS_PROGRAM AND FILE_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${velm_plugin_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6sql6 (>= 6.4), libqt6serialport6 (>= 6.4), libqt6multimedia6 (>= 6.4), libqt6printsupport6 (>= 6.4), libsqlite3-0, libstdc++6, ${velm_plugin_depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
