# The Debian package, made by CPack's DEB generator from the install rules of cmake/Install.cmake:
#   cpack -G DEB --config build-release/CPackConfig.cmake -B build-release/package
# Its run-time dependencies on shared libraries come from dpkg-shlibdeps on the installed
# executable; the ones no library link shows (the ODBC tools and the FreeTDS driver, the fonts)
# are named here.
set(TABULON_PACKAGED_PROGRAMDIR /usr/${TABULON_INSTALL_PROGRAMDIR})
set(TABULON_STATE_DIR /var/lib/tabulon)
set(TABULON_DRIVER_RECORD ${TABULON_STATE_DIR}/odbc-driver-registered)
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${script}.in
                 ${CMAKE_BINARY_DIR}/packaging/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabulon)
set(CPACK_PACKAGE_VENDOR Vantorel)
set(CPACK_PACKAGE_CONTACT "Vantorel <support@vantorel.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit the rows of a Microsoft SQL Server table in a grid")
set(CPACK_PACKAGE_DESCRIPTION
    "Tabulon opens one table of a Microsoft SQL Server database and lets you edit its rows in a
grid, without writing SQL. It adds columns, creates tables and exports a table as text, CSV,
XML, a spreadsheet or PDF. It reaches the server through unixODBC and the FreeTDS driver,
which the package registers as the ODBC driver named SQL Server unless a driver of that name
exists already.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.vantorel.com/tabulon)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "odbcinst, tdsodbc, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libreoffice-calc, cups")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/debian/postinst
    ${CMAKE_BINARY_DIR}/packaging/debian/prerm ${CMAKE_BINARY_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
