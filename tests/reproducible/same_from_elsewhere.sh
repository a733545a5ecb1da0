#!/bin/sh
# Builds the program again from a copy of the source tree in another folder, into another
# build folder, at another time, and compares it byte for byte with the build's own.
# Usage: same_from_elsewhere.sh SOURCE_DIR PRESET PROGRAM
# PROGRAM is the build's own program; the copy is built with the same preset, program only.
set -eu
source_dir=$1
preset=$2
program=$3

scratch=$(mktemp -d /tmp/tolvenar-reproducible-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# A folder name of another length, so that a path in the binary would shift what follows.
copy=$scratch/another-checkout-folder
mkdir -p "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -

echo "building the program of the $preset preset again in $copy"
cmake --preset "$preset" -S "$copy" -B "$copy/out/$preset" -DBUILD_TESTING=OFF >"$scratch/log" 2>&1 &&
  cmake --build "$copy/out/$preset" --target tolvenar >>"$scratch/log" 2>&1 || {
  cat "$scratch/log" >&2
  echo "FAILED: the second build did not finish" >&2
  exit 1
}
again=$(find "$copy/out/$preset/viewer" -maxdepth 1 -name "$(basename "$program")")
[ -n "$again" ] || {
  echo "FAILED: the second build made no $(basename "$program")" >&2
  exit 1
}
if cmp "$program" "$again"; then
  echo "bit-identical: $program ($(wc -c <"$program") bytes)"
  exit 0
fi
echo "FAILED: $program differs from the same program built in another folder" >&2
cmp -l "$program" "$again" | head -n 20 >&2
if grep -c "$copy" "$again" >/dev/null; then
  echo "the second build holds its own folder's path" >&2
fi
exit 1
