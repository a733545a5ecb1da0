#!/usr/bin/env bash
# The program a user runs carries no benchmark hook: no file of the program's own includes a
# header of bench/ or tests/ (as the build's own record of every header each object read
# says), and the built program holds no name the benchmark sets.
# Usage: no_bench_hooks.sh PROGRAM NINJA BUILD_DIR SOURCE_DIR
set -euo pipefail
program=${1:?usage: no_bench_hooks.sh PROGRAM NINJA BUILD_DIR SOURCE_DIR}
ninja=$2
build=$3
source=$4
failed=0

# Every header each object of viewer/ read, with the object it was read for.
read_headers=$("$ninja" -C "$build" -t deps |
  awk '/^[^ ]/ { object = $1 } /^    / && object ~ /^viewer\// { print object, $1 }')
if [ -z "$read_headers" ]; then
  echo "FAIL: the build records no header read by the program's objects" >&2
  exit 1
fi
if foreign=$(grep -E " ($source/)?(bench|tests)/" <<<"$read_headers"); then
  echo "FAIL: the program's own files include headers of the benchmark or the tests:" >&2
  echo "$foreign" >&2
  failed=1
fi

count=$(strings "$program" | grep -c TOLVENAR_BENCH_TRACE || true)
echo "strings $program | grep -c TOLVENAR_BENCH_TRACE: $count"
if [ "$count" != 0 ]; then
  echo "FAIL: the program reads the benchmark's trace variable" >&2
  failed=1
fi
exit "$failed"
