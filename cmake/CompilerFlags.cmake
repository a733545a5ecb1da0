# Warnings, hardening and sanitizers, applied to every target of the project through
# tolvenar_apply_flags(<target>).

option(TOLVENAR_WARNINGS_AS_ERRORS "Treat warnings as errors" OFF)
option(TOLVENAR_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

function(tolvenar_apply_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(TOLVENAR_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(TOLVENAR_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined
                                             -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# Release builds for Linux are hardened: PIE, full RELRO, stack protector and stack clash
# protection, fortified libc calls.
if(NOT WIN32 AND NOT TOLVENAR_SANITIZE)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_compile_options(-fstack-protector-strong -fstack-clash-protection
                      $<$<CONFIG:Release>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
