#!/bin/sh
# Runs one of the Linux build's end-to-end test binaries against a Windows program.
# Usage: run_e2e_under_wine.sh E2E_BINARY ARGS...; fails when the binary is not there or is
# out of date, since a Windows build tested without its window, or by another tree's tests,
# would pass for what it is not.
e2e=$1
shift
if [ ! -x "$e2e" ]; then
  echo "FAILED: no end-to-end test binary at $e2e. The Wine end-to-end tests drive the" \
    "Windows program with the Linux build's test programs: build the linux preset first" \
    "(cmake --workflow --preset linux) or point TOLVENAR_LINUX_E2E_DIR at such a build." >&2
  exit 1
fi
# A binary built from an older tree tests what the program did then: where it comes from a
# Ninja build, that build must have nothing of it left to make.
build=$(dirname "$e2e")
while [ "$build" != / ] && [ ! -f "$build/build.ninja" ]; do
  build=$(dirname "$build")
done
if [ -f "$build/build.ninja" ]; then
  if ! pending=$(ninja -C "$build" -n "${e2e#"$build"/}" 2>&1); then
    echo "FAILED: cannot ask $build whether $e2e is up to date: $pending" >&2
    exit 1
  fi
  case $pending in
  *"no work to do"*) ;;
  *)
    echo "FAILED: $e2e is older than the tree it is built from; build it first" \
      "(cmake --build $build) so that the Windows program is tested by this tree's tests." >&2
    exit 1
    ;;
  esac
fi
exec "$e2e" "$@"
