#!/bin/sh
# Runs one of the Linux build's end-to-end test binaries against a Windows program.
# Usage: run_e2e_under_wine.sh E2E_BINARY ARGS...; exits 77 (skipped) without the binary.
e2e=$1
shift
if [ ! -x "$e2e" ]; then
  echo "SKIPPED: no end-to-end test binary at $e2e; build the linux preset first" \
    "(cmake --workflow --preset linux) or set TOLVENAR_LINUX_E2E_DIR" >&2
  exit 77
fi
exec "$e2e" "$@"
