#!/bin/sh
# Builds the program again from a copy of the source tree in another folder, into another
# build folder, at another time, and compares it byte for byte with the build's own; given
# the build's folder, the Debian package too, packed from each.
# Usage: same_from_elsewhere.sh SOURCE_DIR PRESET PROGRAM [BUILD_DIR]
# PROGRAM is the build's own program; the copy is built with the same preset, program only.
set -eu
source_dir=$1
preset=$2
program=$3
build_dir=${4-}

scratch=$(mktemp -d /tmp/tolvenar-reproducible-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# A folder name of another length, so that a path in the binary would shift what follows.
copy=$scratch/another-checkout-folder
mkdir -p "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -

echo "building the program of the $preset preset again in $copy"
# Packing installs what the program's build made, without building everything else first.
cmake --preset "$preset" -S "$copy" -B "$copy/out/$preset" -DBUILD_TESTING=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >"$scratch/log" 2>&1 &&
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
if ! cmp "$program" "$again"; then
  echo "FAILED: $program differs from the same program built in another folder" >&2
  cmp -l "$program" "$again" | head -n 20 >&2
  if grep -c "$copy" "$again" >/dev/null; then
    echo "the second build holds its own folder's path" >&2
  fi
  exit 1
fi
echo "bit-identical: $program ($(wc -c <"$program") bytes)"
[ -n "$build_dir" ] || exit 0

# The package of each tree, packed seconds apart, from files made at different times.
pack() { # BUILD OUT
  cpack --config "$1/CPackConfig.cmake" -B "$2" >"$2.log" 2>&1 || {
    cat "$2.log" >&2
    echo "FAILED: cpack of $1 failed" >&2
    exit 1
  }
  set -- "$2"/*.deb
  [ -f "$1" ] || { echo "FAILED: cpack made no .deb" >&2; exit 1; }
  echo "$1"
}
here=$(pack "$build_dir" "$scratch/package-here")
sleep 1
there=$(pack "$copy/out/$preset" "$scratch/package-from-the-other-folder")
if cmp "$here" "$there"; then
  echo "bit-identical: $(basename "$here") ($(wc -c <"$here") bytes)"
  exit 0
fi
echo "FAILED: the package differs from the same tree's packed in another folder" >&2
for deb in "$here" "$there"; do
  echo "$deb:" >&2
  ar tv "$deb" >&2
  dpkg-deb --contents "$deb" | head -n 5 >&2
done
exit 1
