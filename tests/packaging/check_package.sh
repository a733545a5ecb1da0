#!/bin/sh
# Checks of the Debian package, one per subcommand, as a packager and a user would make them.
# Usage: check_package.sh build BUILD_DIR OUT_DIR VERSION
#        check_package.sh lintian|contents|metainfo|manpage OUT_DIR
set -eu

fail() {
  echo "check_package: $*" >&2
  exit 1
}

# The one package in OUT_DIR.
deb_in() {
  set -- "$1"/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || fail "not exactly one .deb in the package folder"
  echo "$1"
}

# Unpacks the package into a fresh folder beside it, as dpkg would lay it out; one folder
# for each check, so that checks can run side by side.
unpacked() {
  root=$1/root-$command
  rm -rf "$root"
  dpkg-deb -x "$(deb_in "$1")" "$root"
  echo "$root"
}

# The package that holds the library SONAME for this system's own architecture.
package_of() {
  path=$(ldconfig -p | awk -v so="$1" '$1 == so && /x86-64|x32|64bit/ { print $NF; exit }')
  [ -n "$path" ] || path=$(ldconfig -p | awk -v so="$1" '$1 == so { print $NF; exit }')
  [ -n "$path" ] || fail "$1 is not installed here"
  # The path as dpkg knows it: the linker's, or on a merged /usr the link's target.
  found=$( (dpkg -S "$path" || dpkg -S "$(realpath "$path")") 2>/dev/null | head -n 1 | cut -d: -f1)
  [ -n "$found" ] || fail "no package holds $path"
  echo "$found"
}

command=$1
shift
case $command in
build)
  build=$1 out=$2 version=$3
  rm -rf "$out"
  cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 || {
    cat "$out.log" >&2
    fail "cpack failed"
  }
  deb=$out/tolvenar_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || fail "no $deb; the folder holds: $(ls "$out")"
  # The fields a packager fills in, and dependencies found from the program's libraries.
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
  [ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "Section is not graphics"
  depends=$(dpkg-deb -f "$deb" Depends)
  # Each by the package that holds the library on this system, since a package may be
  # renamed from one release to the next (64-bit time gave some a t64 suffix).
  for soname in libc.so.6 libfltk.so.1.3 libX11.so.6 libfontconfig.so.1; do
    library=$(package_of "$soname")
    echo "$depends" | grep -Eq "(^|[ ,])$library([ ,(]|$)" ||
      fail "Depends names no $library (which holds $soname): $depends"
  done
  # What the program asks for by name, which no library of its brings: the face the credits
  # are laid out in (Debian 12's name for its 2.x release, an alternative from Debian 13 on),
  # and fontconfig, whose trigger keeps the system's font cache current.
  for package in fonts-liberation2 fontconfig; do
    echo "$depends" | grep -Eq "(^|[ ,])$package([ ,(]|$)" ||
      fail "Depends names no $package: $depends"
  done
  # What the screen reader's side loads at run time, only where a bus answers: recommended,
  # by the package that holds each on this system, and never required, since the program
  # starts without them.
  recommends=$(dpkg-deb -f "$deb" Recommends)
  for soname in libatk-bridge-2.0.so.0 libatk-1.0.so.0 libatspi.so.0 libdbus-1.so.3; do
    library=$(package_of "$soname")
    echo "$recommends" | grep -Eq "(^|[ ,|])$library([ ,|(]|$)" ||
      fail "Recommends names no $library (which holds $soname): $recommends"
    if echo "$depends" | grep -Eq "(^|[ ,|])$library([ ,|(]|$)"; then
      fail "Depends names $library, which the program starts without: $depends"
    fi
  done
  dpkg-deb -f "$deb" Description | sed -n 2p | grep -q . || fail "no long description"
  ;;
lintian)
  # Errors and warnings both fail; lintian's notes on running as root do not count.
  deb=$(deb_in "$1")
  said=$(lintian --fail-on none "$deb" 2>&1) || fail "lintian did not run: $said"
  said=$(echo "$said" | grep -v 'running with root privileges' || true)
  echo "$said"
  if echo "$said" | grep -q '^[EW]:'; then fail "lintian has errors or warnings"; fi
  ;;
contents)
  # Exactly these files and folders, owned by root, with the usual modes.
  actual=$(dpkg-deb --contents "$(deb_in "$1")" | awk '{print $1, $2, $6}')
  expected=$(cat <<'LIST'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/tolvenar
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/tolvenar.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/tolvenar/
-rw-r--r-- root/root ./usr/share/doc/tolvenar/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/tolvenar/copyright
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128/
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/tolvenar.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/tolvenar.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/256x256/
drwxr-xr-x root/root ./usr/share/icons/hicolor/256x256/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/tolvenar.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/tolvenar.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/tolvenar.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/64x64/
drwxr-xr-x root/root ./usr/share/icons/hicolor/64x64/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/tolvenar.png
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/tolvenar.1.gz
drwxr-xr-x root/root ./usr/share/metainfo/
-rw-r--r-- root/root ./usr/share/metainfo/com.example.tolvenar.metainfo.xml
LIST
)
  [ "$actual" = "$expected" ] || {
    printf '%s\n' "$expected" >"$1/contents.expected"
    printf '%s\n' "$actual" >"$1/contents.actual"
    diff -u "$1/contents.expected" "$1/contents.actual" >&2 || true
    fail "the package's contents differ from the expected list"
  }
  ;;
metainfo)
  root=$(unpacked "$1")
  appstreamcli validate --no-net --pedantic "$root"/usr/share/metainfo/*.metainfo.xml
  ;;
manpage)
  # What lintian runs: any groff warning is a failure, and so is a page without its sections.
  root=$(unpacked "$1")
  page=$root/usr/share/man/man1/tolvenar.1.gz
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man failed: $warnings"
  [ -z "$warnings" ] || fail "man page warnings: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION KEYS OPTIONS FILES 'EXIT STATUS'; do
    echo "$text" | grep -q "^$section\$" || fail "the man page has no $section section"
  done
  ;;
*)
  fail "unknown check '$command'"
  ;;
esac
