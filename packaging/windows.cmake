# The Windows zip (make package-windows): the executable and a short read-me, made the same
# byte for byte from the same executable.
# Notepad's line ends, in the template's lines and in the description's.
string(JOIN "\n\n" TOLVENAR_README_DESCRIPTION ${TOLVENAR_DESCRIPTION_PARAGRAPHS})
string(REPLACE "\n" "\r\n" TOLVENAR_README_DESCRIPTION "${TOLVENAR_README_DESCRIPTION}")
set(readme ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
configure_file(README-windows.txt.in ${readme} @ONLY NEWLINE_STYLE CRLF)

set(TOLVENAR_WINDOWS_ZIP_COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows-zip.sh CACHE INTERNAL "")
set(TOLVENAR_WINDOWS_ZIP_FILES $<TARGET_FILE:tolvenar> ${readme} CACHE INTERNAL "")
set(zip ${CMAKE_BINARY_DIR}/tolvenar-${PROJECT_VERSION}-win32.zip)
add_custom_target(package_windows
  COMMAND ${TOLVENAR_WINDOWS_ZIP_COMMAND} ${zip} ${TOLVENAR_RELEASE_EPOCH}
          ${TOLVENAR_WINDOWS_ZIP_FILES}
  COMMAND ${CMAKE_COMMAND} -E echo "Wrote ${zip}"
  DEPENDS tolvenar ${readme}
  VERBATIM)
