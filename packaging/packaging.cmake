# The Debian package: cpack -G DEB (scripts/package) makes ovelio_<version>_amd64.deb
# from the install rules of the project and these files.

set(OVELIO_PACKAGING_DIR "${CMAKE_CURRENT_LIST_DIR}")

install(FILES "${OVELIO_PACKAGING_DIR}/ovelio.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${OVELIO_PACKAGING_DIR}/ovelio.svg" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian's documentation: copyright as it is, the changelog and the manual pages
# compressed the way dpkg expects (gzip -9n: no name, no time stamp).
set(OVELIO_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/ovelio)
configure_file("${OVELIO_PACKAGING_DIR}/changelog.in" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog" @ONLY)
function(ovelio_gzip source target)
  execute_process(COMMAND gzip -9nc "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()
ovelio_gzip("${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog" "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz")
ovelio_gzip("${OVELIO_PACKAGING_DIR}/ovelio.1" "${CMAKE_CURRENT_BINARY_DIR}/packaging/ovelio.1.gz")
ovelio_gzip("${OVELIO_PACKAGING_DIR}/ovelio-admin.1" "${CMAKE_CURRENT_BINARY_DIR}/packaging/ovelio-admin.1.gz")
install(FILES "${OVELIO_PACKAGING_DIR}/copyright" "${OVELIO_PACKAGING_DIR}/ovelio.conf.example"
              "${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz"
        DESTINATION ${OVELIO_DOCDIR})
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/packaging/ovelio.1.gz" "${CMAKE_CURRENT_BINARY_DIR}/packaging/ovelio-admin.1.gz"
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME ovelio)
set(CPACK_PACKAGE_VENDOR "OVELIO")
set(CPACK_PACKAGE_CONTACT "OVELIO <contato@ovelio.com.br>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${OVELIO_PACKAGING_DIR}/strip-comments.cmake")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "OVELIO <contato@ovelio.com.br>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.ovelio.com.br")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "church administration: members, tithes, offerings and property")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "OVELIO keeps a church's member register (families, couples, history,
photos), its tithes, offerings and expenses with month closing, receipts
and reports, its property register, Sunday school and pastoral care.

The program speaks Brazilian Portuguese and keeps each church in a
database of its own on a MariaDB or MySQL server. ovelio-admin creates,
upgrades, backs up and restores those databases.")
# The libraries come from the binaries; the rest is what Qt loads at run time
# (the display plugins, its Portuguese texts) and the fonts of the reports.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core")
# Backup and restore run the server's dump tools.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mariadb-client | default-mysql-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_GENERATOR DEB)
include(CPack)
