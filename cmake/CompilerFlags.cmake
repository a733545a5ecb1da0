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

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)

# Builds for both platforms carry the stack protector and fortified libc calls: at level 3,
# which also checks lengths only known at run time, where the compiler and the C library both
# have it (GCC 12 and glibc 2.34 on), and at level 2 elsewhere (mingw-w64's headers know no
# third level). On Windows the driver links the protector's run time (libssp) only when told
# at the link too; it goes in statically, like the other run times.
if(NOT TOLVENAR_SANITIZE)
  set(CMAKE_REQUIRED_FLAGS "-O2 -D_FORTIFY_SOURCE=3 -Werror")
  check_cxx_source_compiles([[
#include <cstring>
#if !defined(__USE_FORTIFY_LEVEL) || __USE_FORTIFY_LEVEL < 3
#error no third fortification level here
#endif
int main() { return 0; }
]] TOLVENAR_HAS_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  # The level the build's checks hold the program to, too.
  if(TOLVENAR_HAS_FORTIFY_3)
    set(TOLVENAR_FORTIFY_LEVEL 3)
  else()
    set(TOLVENAR_FORTIFY_LEVEL 2)
  endif()
  add_compile_options(-fstack-protector-strong
                      $<$<CONFIG:Release>:-D_FORTIFY_SOURCE=${TOLVENAR_FORTIFY_LEVEL}>)
  add_link_options(-fstack-protector-strong)
endif()

# Linux builds are hardened further: PIE, full RELRO, stack clash protection (Windows probes
# every large stack frame anyway) and, on x86, control-flow protection (CET: an end-branch
# mark at every indirect branch's target, and the shadow stack's note).
if(NOT WIN32 AND NOT TOLVENAR_SANITIZE)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_compile_options(-fstack-clash-protection)
  check_cxx_compiler_flag(-fcf-protection TOLVENAR_HAS_CF_PROTECTION)
  if(TOLVENAR_HAS_CF_PROTECTION)
    add_compile_options(-fcf-protection)
  endif()
  add_link_options(-Wl,-z,relro,-z,now)
endif()
