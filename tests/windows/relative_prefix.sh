#!/bin/sh
# The Wine runner given its prefix as a path relative to the caller's folder, as the Makefile
# gives it: the program runs there, and answers its --version.
# Usage: relative_prefix.sh WINE_RUN PREFIX EXE EXPECTED_VERSION_LINE
set -eu
wine_run=$1 prefix=$2 exe=$3 expected=$4
scratch=$(mktemp -d /tmp/tolvenar-relative-prefix-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The same prefix under a relative name: nothing is made or copied.
ln -s "$prefix" "$scratch/prefix"
cd "$scratch"
said=$("$wine_run" prefix "$exe" --version 2>&1) || {
  echo "FAILED: the program did not run with the relative prefix 'prefix': $said" >&2
  exit 1
}
[ "$said" = "$expected" ] || {
  echo "FAILED: expected '$expected', the program said: $said" >&2
  exit 1
}
echo "ran with the relative prefix: $said"
