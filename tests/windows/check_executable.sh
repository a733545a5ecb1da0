#!/bin/sh
# Checks on the built Windows executable with tools of binutils, icoutils and file, never
# with our own code. Usage: check_executable.sh CHECK EXE [ARGS...]; exits non-zero with the
# reason on a failed check.
set -eu
check=$1
exe=$2
shift 2

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

case $check in
  format)
    # A 32-bit PE image (not PE32+) for Intel 80386 and the GUI subsystem: no console window
    # opens. Read from the headers' fields, which every binutils names alike, where file's
    # one-line description is worded anew from version to version.
    i686-w64-mingw32-objdump -p -f "$exe" >"$scratch/headers"
    grep -E '^(architecture|Magic|Subsystem)' "$scratch/headers"
    grep -qE '^architecture: i386,' "$scratch/headers" || fail "not an Intel 80386 image"
    grep -qE '^Magic[[:space:]]+010b[[:space:]]' "$scratch/headers" || fail "not a PE32 image"
    grep -qE '^Subsystem[[:space:]]+00000002[[:space:]]' "$scratch/headers" ||
      fail "not for the Windows GUI subsystem"
    ;;

  imports)
    # Only DLLs that every Windows has: the C and C++ run times are linked in.
    i686-w64-mingw32-objdump -p "$exe" >"$scratch/headers"
    sed -n 's/^[[:space:]]*DLL Name: //p' "$scratch/headers" >"$scratch/dlls"
    cat "$scratch/dlls"
    [ -s "$scratch/dlls" ] || fail "no imports found"
    while read -r dll; do
      case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | ntdll.dll | advapi32.dll | comctl32.dll) ;;
        *) fail "imports $dll, which is no Windows system DLL" ;;
      esac
    done <"$scratch/dlls"
    ;;

  hardening)
    # ASLR needs the relocations as well as the flag, or the loader cannot move the image.
    i686-w64-mingw32-objdump -p -h "$exe" >"$scratch/headers"
    grep -E '^DllCharacteristics' -A4 "$scratch/headers"
    grep -qE '^[[:space:]]+DYNAMIC_BASE$' "$scratch/headers" || fail "DYNAMIC_BASE not set"
    grep -qE '^[[:space:]]+NX_COMPAT$' "$scratch/headers" || fail "NX_COMPAT not set"
    grep -qE '^[[:space:]]*[0-9]+ \.reloc ' "$scratch/headers" || fail "no .reloc section"

    # The stack protector and the fortified calls come from libssp, linked in statically, and
    # the release image has no symbols left to name them. Its two failure routines each hand
    # their own message to one reporter, so each is found by the message it loads a few bytes
    # from its start, and counted by its calls: every protected function calls
    # __stack_chk_fail; every fortified routine linked in (__memcpy_chk, say) calls __chk_fail.
    # Sets `calls` to the number of calls, in the image $1, to the routine whose code loads
    # the message $2.
    count_calls_to_reporter_of() {
      image=$1
      shift
      if [ "${disassembled-}" != "$image" ]; then
        i686-w64-mingw32-objdump -h "$image" | grep -E '^ +[0-9]+ \.' >"$scratch/sections"
        i686-w64-mingw32-objdump -d "$image" >"$scratch/code"
        disassembled=$image
      fi
      offset=$(strings -a -t x "$image" | grep -F "$1" | awk 'NR == 1 { print $1 }')
      [ -n "$offset" ] || fail "no message '$1' in the executable"
      offset=$((0x$offset))
      address=
      # index, name, size, address, load address, file offset, alignment
      while read -r _ _ size vma _ file_offset _; do
        if [ "$offset" -ge $((0x$file_offset)) ] && [ "$offset" -lt $((0x$file_offset + 0x$size)) ]; then
          address=$((0x$vma + offset - 0x$file_offset))
        fi
      done <"$scratch/sections"
      [ -n "$address" ] || fail "message '$1' lies in no section"
      loader=$(grep -F "\$0x$(printf '%x' "$address")," "$scratch/code" | awk 'NR == 1 { print $1 }')
      [ -n "$loader" ] || fail "no code loads the message '$1'"
      loader=$((0x${loader%:}))
      calls=0
      start=$loader
      while [ "$start" -ge $((loader - 16)) ]; do
        n=$(grep -cE "call +0x$(printf '%x' "$start")\$" "$scratch/code" || true)
        calls=$((calls + n))
        start=$((start - 1))
      done
    }
    count_calls_to_reporter_of "$exe" "*** stack smashing detected ***"
    echo "stack protector: $calls calls of __stack_chk_fail"
    [ "$calls" -gt 0 ] || fail "no function calls __stack_chk_fail"
    count_calls_to_reporter_of "$exe" "*** buffer overflow detected ***"
    echo "FORTIFY: $calls fortified routines calling __chk_fail"
    if [ "$calls" -eq 0 ]; then
      # Every call the compiler could prove safe is left unchecked; the probe, built with the
      # same flags, has a call it cannot prove.
      probe=${1:?no fortified call left in the program, and no probe given}
      echo "FORTIFY: no fortified call left in the program; the probe built with its flags:"
      count_calls_to_reporter_of "$probe" "*** buffer overflow detected ***"
      echo "FORTIFY: $calls fortified routines of the probe calling __chk_fail"
      [ "$calls" -gt 0 ] || fail "fortification is off: the probe's checked copy is not checked"
    fi
    # The protector's guard is seeded from the system's random source at start.
    grep -qE '[[:space:]]CryptGenRandom$' "$scratch/headers" ||
      fail "nothing seeds the stack guard (no CryptGenRandom import)"
    ;;

  size)
    # One file a person can carry about: under 1 MiB.
    bytes=$(wc -c <"$exe")
    echo "$bytes bytes"
    [ "$bytes" -lt 1048576 ] || fail "$bytes bytes, 1 MiB or more"
    ;;

  icon)
    # ICO: the committed icon file the group must carry, images and all.
    ico=$1
    wrestool -l "$exe" >"$scratch/resources"
    groups=$(grep -c 'type=group_icon' "$scratch/resources" || true)
    [ "$groups" -eq 1 ] || fail "$groups icon groups, expected 1"
    wrestool -x --type=14 "$exe" >"$scratch/group.ico"
    icotool -l "$scratch/group.ico" | tee "$scratch/entries"
    expected="--icon --index=1 --width=16 --height=16 --bit-depth=8 --palette-size=256
--icon --index=2 --width=32 --height=32 --bit-depth=8 --palette-size=256
--icon --index=3 --width=48 --height=48 --bit-depth=8 --palette-size=256"
    [ "$(cat "$scratch/entries")" = "$expected" ] || fail "icon group entries differ"
    # Past the two directories (6 + 3 * 16 bytes each) the images follow in the same order.
    directory=54
    images=$(($(wc -c <"$ico") - directory))
    cmp -n "$images" -i "$directory:$directory" "$scratch/group.ico" "$ico" ||
      fail "the group's images are not the committed icon's"
    ;;

  version)
    # ARGS: CompanyName LegalCopyright InternalName OriginalFilename, the maker's values.
    wrestool -x --raw --type=16 "$exe" >"$scratch/version"
    [ -s "$scratch/version" ] || fail "no version record"
    # The fixed part: signature, structure version, then file and product version 1.0.0.0.
    fixed=$(od -A n -t x1 -j 40 -N 24 "$scratch/version" | tr -s ' \n' ' ')
    echo "fixed part:$fixed"
    [ "$fixed" = " bd 04 ef fe 00 00 01 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 " ] ||
      fail "fixed part is not version 1.0.0.0"
    # Keys and values are UTF-16 strings, each value right after its key.
    strings -e l "$scratch/version" | tee "$scratch/strings"
    expect_value() {
      value=$(grep -A1 -x "$1" "$scratch/strings" | sed -n 2p)
      [ "$value" = "$2" ] || fail "$1 is '$value', expected '$2'"
    }
    grep -qx 040904B0 "$scratch/strings" || fail "no string block 040904B0"
    expect_value FileVersion "1.00"
    expect_value ProductVersion "1.00"
    expect_value ProductName "Tolvenar"
    expect_value FileDescription "Tolvenar"
    expect_value LegalTrademarks "Tolvenar"
    expect_value CompanyName "$1"
    expect_value LegalCopyright "$2"
    expect_value InternalName "$3"
    expect_value OriginalFilename "$4"
    # The translation's two words close the record: US English, Unicode code page.
    translation=$(tail -c 4 "$scratch/version" | od -A n -t x1 | tr -s ' \n' ' ')
    [ "$translation" = " 09 04 b0 04 " ] || fail "translation is$translation"
    ;;

  manifest)
    # The loader's manifest: aware of each monitor's dpi, so that twips follow the dpi of the
    # monitor the window is on and the system never stretches it. Per-monitor v2 first, then
    # per-monitor for the systems that know no v2; systems older still read dpiAware, where
    # "true/pm" is per-monitor and an older reader takes the "true" alone.
    wrestool -x --raw --type=24 --name=1 "$exe" >"$scratch/manifest"
    [ -s "$scratch/manifest" ] || fail "no application manifest"
    grep -q '<dpiAwareness[^>]*> *PerMonitorV2 *, *PerMonitor *</dpiAwareness>' "$scratch/manifest" ||
      fail "no dpiAwareness of PerMonitorV2, PerMonitor"
    grep -q '<dpiAware[^>]*> *true/pm *</dpiAware>' "$scratch/manifest" ||
      fail "no dpiAware of true/pm"
    grep -o '<dpiAware[^>]*>[^<]*</dpiAware[^>]*>' "$scratch/manifest"
    ;;

  *)
    fail "unknown check '$check'"
    ;;
esac
