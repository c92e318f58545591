# Installation. The program reads its icon, its hand cursor and the local-connection picture
# from the folder that holds its executable, so executable and files go together into a private
# program folder (<prefix>/lib/tabulon); <prefix>/bin/tabulon is a relative link to it (the
# program folder is found through /proc/self/exe, which names the link's target). Beside that:
# the menu entry, the icon in the hicolor theme, the AppStream metainfo.
include(GNUInstallDirs)

set(TABULON_INSTALL_PROGRAMDIR "lib/tabulon" CACHE STRING
    "The program folder, relative to the install prefix: the executable and the files it reads")

install(TARGETS tabulon RUNTIME DESTINATION ${TABULON_INSTALL_PROGRAMDIR})
# The files the asset target draws beside the executable (src/program/CMakeLists.txt).
install(FILES ${TABULON_OUTPUT_DIR}/tabulon.png ${TABULON_OUTPUT_DIR}/HAND-M.CUR
              ${TABULON_OUTPUT_DIR}/local-connection-example.jpg
        DESTINATION ${TABULON_INSTALL_PROGRAMDIR})
# Registers FreeTDS as "SQL Server" (the package's install and remove steps run it).
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/odbc-driver.sh
        DESTINATION ${TABULON_INSTALL_PROGRAMDIR})

install(CODE "
  set(_bindir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(RELATIVE_PATH _target \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
       \"\${CMAKE_INSTALL_PREFIX}/${TABULON_INSTALL_PROGRAMDIR}/tabulon\")
  file(MAKE_DIRECTORY \"\${_bindir}\")
  message(STATUS \"Installing: \${_bindir}/tabulon -> \${_target}\")
  file(CREATE_LINK \"\${_target}\" \"\${_bindir}/tabulon\" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_bindir}/tabulon\")
")

install(FILES ${PROJECT_SOURCE_DIR}/packaging/com.vantorel.Tabulon.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The release date is the day of the build (SOURCE_DATE_EPOCH, when set, fixes it).
string(TIMESTAMP TABULON_RELEASE_DATE "%Y-%m-%d" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/com.vantorel.Tabulon.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/com.vantorel.Tabulon.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/com.vantorel.Tabulon.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The icon at the theme's usual sizes, each drawn by the program's own icon code.
set(TABULON_HICOLOR_DIR ${CMAKE_BINARY_DIR}/hicolor)
set(TABULON_ICON_SIZES 16 22 24 32 48 64 128 256)
set(_icons)
foreach(size IN LISTS TABULON_ICON_SIZES)
  list(APPEND _icons ${TABULON_HICOLOR_DIR}/${size}x${size}/apps/tabulon.png)
endforeach()
add_custom_command(OUTPUT ${_icons}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
          $<TARGET_FILE:tabulon-assets> --hicolor ${TABULON_HICOLOR_DIR}
  DEPENDS tabulon-assets
  COMMENT "Drawing the icon at the icon theme's sizes")
add_custom_target(tabulon_hicolor ALL DEPENDS ${_icons})
foreach(size IN LISTS TABULON_ICON_SIZES)
  install(FILES ${TABULON_HICOLOR_DIR}/${size}x${size}/apps/tabulon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
