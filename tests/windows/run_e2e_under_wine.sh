#!/bin/sh
# Runs one of the Linux build's end-to-end test binaries against a Windows program.
# Usage: run_e2e_under_wine.sh E2E_BINARY ARGS...; fails when the binary is not there, since
# a Windows build tested without its window would pass for what it is not.
e2e=$1
shift
if [ ! -x "$e2e" ]; then
  echo "FAILED: no end-to-end test binary at $e2e. The Wine end-to-end tests drive the" \
    "Windows program with the Linux build's test programs: build the linux preset first" \
    "(cmake --workflow --preset linux) or point TOLVENAR_LINUX_E2E_DIR at such a build." >&2
  exit 1
fi
exec "$e2e" "$@"
