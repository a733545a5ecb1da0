#!/bin/sh
# The Windows zip made twice from the same executable and read-me, copied to other folders
# with other times and modes: the two zips must be the same bytes, hold exactly the two files
# with the release's time, and give the executable back unchanged.
# Usage: check_windows_zip.sh WORK_DIR EPOCH EXE README ZIP_COMMAND...
set -eu
work=$1 epoch=$2 exe=$3 readme=$4
shift 4

fail() {
  echo "check_windows_zip: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/first" "$work/second/deeper"
cp "$exe" "$readme" "$work/first/"
cp "$exe" "$readme" "$work/second/deeper/"
touch -d '2001-02-03 04:05:06' "$work/second/deeper/"*
chmod 0755 "$work/second/deeper/"*
"$@" "$work/first.zip" "$epoch" "$work/first/$(basename "$exe")" "$work/first/$(basename "$readme")"
(cd "$work/second" && "$@" ../second.zip "$epoch" "deeper/$(basename "$exe")" \
  "deeper/$(basename "$readme")")
cmp "$work/first.zip" "$work/second.zip" || fail "two zips of the same files differ"

zip=$work/first.zip
names=$(unzip -Z1 "$zip" | tr '\n' ' ')
[ "$names" = "tolvenar.exe README.txt " ] || fail "the zip holds '$names'"
unzip -p "$zip" tolvenar.exe | cmp - "$exe" || fail "the zip's executable is not the build's"
expected_time=$(TZ=UTC0 date -d "@$epoch" +%Y%m%d.%H%M%S)
times=$(zipinfo -T "$zip" | awk '/^-/ {print $7}' | sort -u)
[ "$times" = "$expected_time" ] || fail "file times '$times', not $expected_time"
# No owner ids or extra time stamps, which would differ from one builder to the next.
extra=$(zipinfo -v "$zip" | grep -c 'length of extra field: *0 bytes' || true)
[ "$extra" -eq 2 ] || fail "entries carry extra fields"
