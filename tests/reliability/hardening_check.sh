#!/usr/bin/env bash
# Checks a release build of the program for PIE, full RELRO, the stack protector and fortified
# libc calls, with Debian's hardening-check and, as a second opinion, with readelf.
# Usage: hardening_check.sh PROGRAM
set -euo pipefail
program=${1:?usage: hardening_check.sh PROGRAM}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Debian's own C start files carry no CET note, so no program linked with them can show
# control-flow protection; that one line is reported but not required.
# Branch protection is an AArch64 instruction set feature: newer versions of the tool ask for
# it on every architecture, and where they do, it is not required elsewhere.
options=(--nocfprotection)
usage=$(hardening-check --help 2>&1 || true)
if [ "$(uname -m)" != aarch64 ] && grep -q -- --nobranchprotection <<<"$usage"; then
  options+=(--nobranchprotection)
fi
report=$(hardening-check "${options[@]}" "$program") || fail "hardening-check refused the program"
echo "$report"
for feature in "Position Independent Executable" "Stack protected" "Read-only relocations" \
               "Immediate binding"; do
  grep -q "^ $feature: yes" <<<"$report" || fail "hardening-check: $feature is not yes"
done
# Fortify can only show where a fortifiable call is made; "unknown" with no such call is no
# fault of the build, but "no" is.
grep -Eq "^ Fortify Source functions: (yes|unknown, no protectable libc functions used)" \
  <<<"$report" || fail "hardening-check: Fortify Source functions is not yes"

headers=$(readelf -W --file-header --program-headers --dynamic "$program")
grep -Eq "Type: +DYN" <<<"$headers" || fail "readelf: not a position-independent executable"
grep -q "FLAGS_1.*PIE" <<<"$headers" || fail "readelf: DT_FLAGS_1 lacks PIE"
grep -q "GNU_RELRO" <<<"$headers" || fail "readelf: no GNU_RELRO segment"
grep -Eq "\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW" <<<"$headers" || fail "readelf: no BIND_NOW"
symbols=$(readelf -W --dyn-syms "$program")
grep -q "__stack_chk_fail" <<<"$symbols" || fail "readelf: no __stack_chk_fail import"
grep -Eq "__[a-z0-9_]+_chk(@| )" <<<"$symbols" || echo "note: no fortified libc call imported"
exit "$failed"
