# Installing like a Linux desktop program: the programs in bin, the help pages in
# share/velm (the program finds them there when it has none beside it), a desktop entry,
# its AppStream data and an icon, manual pages and shell completion; CPack turns the same
# layout into a Debian package that lintian finds nothing to say about.
include(GNUInstallDirs)

# The release that the changelog, the manual pages and the AppStream data name. A new
# version in project() gets its date and its notes here; each note becomes one changelog
# line, so it stays under 75 characters.
set(VELM_RELEASE_DATE 2026-12-13)
set(VELM_RELEASE_NOTES
    "ZF-Messung mit und ohne Anzeige, Plateautest und Abzugsgewicht"
    "Vereinsdatenbank (PostgreSQL) für mehrere Stationen eines Vereins"
    "geprüfte Sicherungen der Tabellen, velm-cli backups und restore"
    "Debian-Paket mit Handbuchseiten, Befehlsergänzung und AppStream-Daten")

# Debian's changelog wants the date as RFC 2822, with the day of the week (Sakamoto's rule).
function(velm_rfc2822_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" matched "${iso}")
  if(NOT matched)
    message(FATAL_ERROR "VELM_RELEASE_DATE must be YYYY-MM-DD, not '${iso}'")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  math(EXPR day "${CMAKE_MATCH_3}")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  list(GET months ${index} month_name)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET weekdays ${weekday} weekday_name)
  set(${out} "${weekday_name}, ${CMAKE_MATCH_3} ${month_name} ${year} 12:00:00 +0000" PARENT_SCOPE)
endfunction()
velm_rfc2822_date(${VELM_RELEASE_DATE} VELM_RELEASE_DATE_RFC2822)
set(VELM_RELEASE_NOTES_CHANGELOG "")
set(VELM_RELEASE_NOTES_XML "")
foreach(note IN LISTS VELM_RELEASE_NOTES)
  string(APPEND VELM_RELEASE_NOTES_CHANGELOG "  * ${note}\n")
  string(APPEND VELM_RELEASE_NOTES_XML "          <li>${note}</li>\n")
endforeach()
string(REGEX REPLACE "\n$" "" VELM_RELEASE_NOTES_CHANGELOG "${VELM_RELEASE_NOTES_CHANGELOG}")
string(REGEX REPLACE "\n$" "" VELM_RELEASE_NOTES_XML "${VELM_RELEASE_NOTES_XML}")

# Filled in at configure time, so that version and date always match the build; Debian
# wants changelog and manual pages compressed with gzip -9n (no name, no time: the same
# bytes on every build).
set(velm_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(velm_generated ${CMAKE_BINARY_DIR}/packaging)
configure_file(${velm_packaging}/de.brelt.velm.metainfo.xml.in ${velm_generated}/de.brelt.velm.metainfo.xml @ONLY)
configure_file(${velm_packaging}/changelog.in ${velm_generated}/changelog @ONLY)
set(velm_compressed ${velm_generated}/changelog.gz)
set(velm_manual_pages velm velm-cli velm-sim)
foreach(page IN LISTS velm_manual_pages)
  configure_file(${velm_packaging}/man/${page}.1.in ${velm_generated}/man/${page}.1 @ONLY)
  list(APPEND velm_compressed ${velm_generated}/man/${page}.1.gz)
endforeach()
foreach(compressed IN LISTS velm_compressed)
  string(REGEX REPLACE "\\.gz$" "" plain ${compressed})
  add_custom_command(OUTPUT ${compressed} COMMAND gzip -9n -k -f ${plain} DEPENDS ${plain} VERBATIM)
endforeach()
add_custom_target(velm_packaging_files ALL DEPENDS ${velm_compressed})

# Files 0644 and folders 0755 whatever the umask of the checkout was; CPack makes root
# their owner.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(velm_file_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

foreach(program velm velm-sim velm-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/HtmlHelp DESTINATION ${CMAKE_INSTALL_DATADIR}/velm
        FILE_PERMISSIONS ${velm_file_permissions} DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
install(FILES ${CMAKE_SOURCE_DIR}/resources/de.brelt.velm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${velm_generated}/de.brelt.velm.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/velm.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 256)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/velm-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME velm.png)
endforeach()
foreach(page IN LISTS velm_manual_pages)
  install(FILES ${velm_generated}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${velm_packaging}/bash-completion/velm-cli ${velm_packaging}/bash-completion/velm-sim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${velm_packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${velm_generated}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${velm_packaging}/examples/velm-backup.service ${velm_packaging}/examples/velm-backup.timer
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velm)
set(CPACK_PACKAGE_VENDOR "Brelt")
set(CPACK_PACKAGE_CONTACT "Brelt <support@brelt.de>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Abzugstrainer für Sportschützen: Druckverlauf am Abzug messen")
# Lines of at most 79 columns, as Debian wants them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Ein Kraftsensor am Abzug einer Trainingswaffe liefert über einen Controller\n(Rarivo98 oder Zoduda99) den Druckverlauf. Das Programm führt damit die\nÜbungen ZF-Messung, Plateautest und Abzugsgewicht durch, bewertet jeden\nVersuch und speichert die Ergebnisse je Schütze, auf der Station oder in\neiner gemeinsamen Vereinsdatenbank (PostgreSQL).\n\nEnthält das Programm velm, das Werkzeug velm-cli für Controller, Berichte\nund Sicherungen und den Simulator velm-sim zum Ausprobieren ohne Gerät.")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.brelt.de/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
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
# Qt's own dialogs (print, file) speak German only with its translations; the printed
# protocols are set in Liberation Sans, Arial's metrics.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n, fonts-liberation2")
include(CPack)
