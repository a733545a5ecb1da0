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

# Builds for both platforms carry the stack protector and fortified libc calls. On Windows
# the driver links the protector's run time (libssp) only when told at the link too; it goes
# in statically, like the other run times.
if(NOT TOLVENAR_SANITIZE)
  add_compile_options(-fstack-protector-strong $<$<CONFIG:Release>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-fstack-protector-strong)
endif()

# Linux builds are hardened further: PIE, full RELRO and stack clash protection (Windows
# probes every large stack frame anyway).
if(NOT WIN32 AND NOT TOLVENAR_SANITIZE)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_compile_options(-fstack-clash-protection)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
