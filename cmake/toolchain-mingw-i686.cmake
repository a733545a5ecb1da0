# Cross build for 32-bit Windows with Debian's mingw-w64 for i686.
#
# The posix thread variant of the compiler: GCC 12's win32 variant has no std::mutex or
# std::thread, which GoogleTest and the C++ run time's own locking need. Its thread library
# (winpthread) is linked statically with the rest, so the program imports only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TOLVENAR_MINGW_TRIPLE i686-w64-mingw32)
# Found on the PATH, or named with the package that has them.
foreach(tool gcc-posix g++-posix windres)
  string(MAKE_C_IDENTIFIER "TOLVENAR_MINGW_${tool}" variable)
  find_program(${variable} ${TOLVENAR_MINGW_TRIPLE}-${tool})
  if(NOT ${variable})
    message(FATAL_ERROR "no ${TOLVENAR_MINGW_TRIPLE}-${tool} on the PATH: install "
                        "g++-mingw-w64-i686 and binutils-mingw-w64-i686 "
                        "(scripts/install-deps windows)")
  endif()
endforeach()
set(CMAKE_C_COMPILER ${TOLVENAR_MINGW_gcc_posix})
set(CMAKE_CXX_COMPILER ${TOLVENAR_MINGW_g___posix})
set(CMAKE_RC_COMPILER ${TOLVENAR_MINGW_windres})

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVENAR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: C, C++ and thread run times linked in; ASLR and DEP on. No
# link time in the header, so that the same source always links to the same bytes (the
# header's checksum then follows).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp")
# The static run times bring their debugging sections; a release carries none.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Test programs run under Wine, in a prefix of this build tree made once on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wine-prefix)
