# The Debian package: `cpack` in the Linux build tree (make package) writes
# tolvenar_<version>_<architecture>.deb.
include(GNUInstallDirs)

string(JOIN "</p>\n    <p>" paragraphs ${TOLVENAR_DESCRIPTION_PARAGRAPHS})
set(TOLVENAR_METAINFO_DESCRIPTION "    <p>${paragraphs}</p>")
set(metainfo ${CMAKE_CURRENT_BINARY_DIR}/${TOLVENAR_APP_ID}.metainfo.xml)
configure_file(tolvenar.metainfo.xml.in ${metainfo} @ONLY)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

configure_file(copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page and the changelog go compressed, without a time stamp in the gzip header,
# as Debian wants them.
foreach(pair "tolvenar.1.in:tolvenar.1:${CMAKE_INSTALL_MANDIR}/man1"
             "changelog.in:changelog:${CMAKE_INSTALL_DOCDIR}")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 template)
  list(GET pair 1 name)
  list(GET pair 2 destination)
  configure_file(${template} ${CMAKE_CURRENT_BINARY_DIR}/${name} @ONLY)
  execute_process(COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/${name}
                  OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${name}: ${status}")
  endif()
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz DESTINATION ${destination})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvenar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TOLVENAR_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# CPack indents the lines and marks the empty line between paragraphs.
list(JOIN TOLVENAR_DESCRIPTION_PARAGRAPHS "\n\n" CPACK_PACKAGE_DESCRIPTION)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOLVENAR_HOMEPAGE}")
# The libraries come from shlibdeps; what the program asks for by name does not: the face its
# credits are laid out in, and fontconfig, whose trigger keeps the system's font cache current
# so that no user's first start has to write one of its own. The face's 2.x release is
# fonts-liberation2 in Debian 12 and fonts-liberation again from Debian 13 on, where
# fonts-liberation2 is only a name kept for upgrades; 1.x draws other glyphs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation (>= 1:2) | fonts-liberation2, fontconfig")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the screen reader's side loads at run time, only where the session's accessibility bus
# answers: a desktop with a screen reader has them, and a minimal one starts without them. From
# Debian 13 on the first three carry the t64 suffix of the 64-bit time change; Debian 12's
# names come second.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libatk-bridge2.0-0t64 | libatk-bridge2.0-0, libatk1.0-0t64 | libatk1.0-0, libatspi2.0-0t64 | libatspi2.0-0, libdbus-1-3")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/debian-pack-time.cmake)
configure_file(debian-pack-time.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)
include(CPack)
