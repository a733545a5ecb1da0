# Installs a build into a fresh prefix and checks what a desktop finds there: the program in
# bin/, a valid desktop entry whose Exec and Icon name what was installed, and the icon's
# sizes as PNG files that an image reader accepts at their stated size.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

if(NOT EXISTS ${PREFIX}/bin/tolvenar OR IS_DIRECTORY ${PREFIX}/bin/tolvenar)
  message(FATAL_ERROR "bin/tolvenar was not installed")
endif()

set(entry ${PREFIX}/share/applications/tolvenar.desktop)
if(NOT EXISTS ${entry})
  message(FATAL_ERROR "share/applications/tolvenar.desktop was not installed")
endif()
find_program(validator desktop-file-validate REQUIRED)
execute_process(COMMAND ${validator} ${entry} RESULT_VARIABLE status OUTPUT_VARIABLE said
                ERROR_VARIABLE said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${said}")
endif()
file(STRINGS ${entry} exec REGEX "^Exec=")
file(STRINGS ${entry} icon REGEX "^Icon=")
file(STRINGS ${entry} name REGEX "^Name=")
if(NOT exec STREQUAL "Exec=tolvenar" OR NOT icon STREQUAL "Icon=tolvenar"
   OR NOT name STREQUAL "Name=Tolvenar")
  message(FATAL_ERROR "desktop entry names '${exec}', '${icon}', '${name}'")
endif()

find_program(identify identify REQUIRED)
foreach(size 16 32 48 64 128 256)
  set(png ${PREFIX}/share/icons/hicolor/${size}x${size}/apps/tolvenar.png)
  if(NOT EXISTS ${png})
    message(FATAL_ERROR "no ${size}x${size} icon")
  endif()
  execute_process(COMMAND ${identify} -format "%m %wx%h %[channels]" ${png}
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE problem)
  if(NOT status EQUAL 0 OR NOT said MATCHES "^PNG ${size}x${size} s?rgba")
    message(FATAL_ERROR "${png}: '${said}' ${problem}")
  endif()
endforeach()
