#!/bin/sh
# Configures each CMake preset from nothing, in a scratch folder, and fails on any warning
# CMake gives: a warning that every `make test` prints is one nobody reads any more.
# Usage: presets_configure_quietly.sh SOURCE_DIR PRESET...
set -eu
source_dir=$1
shift
scratch=$(mktemp -d /tmp/tolvenar-presets-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failed=0
for preset in "$@"; do
  if ! cmake --preset "$preset" -S "$source_dir" -B "$scratch/$preset" -DBUILD_TESTING=OFF \
    >"$scratch/$preset.log" 2>&1; then
    cat "$scratch/$preset.log" >&2
    echo "FAILED: the $preset preset does not configure" >&2
    failed=1
  elif grep -q 'CMake Warning' "$scratch/$preset.log"; then
    sed -n '/CMake Warning/,/^$/p;/CMake Warning/,+6p' "$scratch/$preset.log" | uniq >&2
    echo "FAILED: the $preset preset configures with a warning" >&2
    failed=1
  else
    echo "$preset: configured without a warning"
  fi
done
exit "$failed"
