#!/bin/sh
# Writes a zip of the given files, flat, in the order given, each with the time EPOCH (seconds
# since 1970, taken in UTC), mode 0644 and no extra fields, so that the same files always give
# the same zip whatever their own times, owners and folders.
# Usage: windows-zip.sh OUT.zip EPOCH FILE...
set -eu
out=$(realpath -m "$1")
epoch=$2
shift 2
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
for file in "$@"; do
  name=$(basename "$file")
  cp "$file" "$stage/$name"
  chmod 0644 "$stage/$name"
  touch -d "@$epoch" "$stage/$name"
  set -- "$@" "$name"
  shift
done
rm -f "$out.tmp"
(cd "$stage" && TZ=UTC0 zip -q -X -9 "$out.tmp" "$@")
mv "$out.tmp" "$out"
