#!/usr/bin/env bash
# Checks a release build of the program for PIE, full RELRO, the stack protector, fortified
# libc calls, stack clash protection and, on x86, control-flow protection, with Debian's
# hardening-check and, as a second opinion, with readelf and objdump. The probe, built with
# the same flags, has the code the program has none of: a frame larger than a page and a copy
# of a length known only at run time.
# Usage: hardening_check.sh PROGRAM PROBE FORTIFY_LEVEL
set -euo pipefail
usage="usage: hardening_check.sh PROGRAM PROBE FORTIFY_LEVEL"
program=${1:?$usage}
probe=${2:?$usage}
fortify_level=${3:?$usage}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
x86=0
case $(uname -m) in x86_64 | i?86) x86=1 ;; esac

# The linker keeps the CET note only where every object has it, the C start files too, which
# Debian 12's lack: where the probe, built with the same flags, carries it, the program must;
# elsewhere the line is reported, and the end-branch marks below show the flag took effect.
options=()
if [ "$x86" -eq 0 ] || ! readelf -n "$probe" | grep -q 'x86 feature: IBT, SHSTK'; then
  options+=(--nocfprotection)
fi
# Branch protection is an AArch64 instruction set feature: newer versions of the tool ask for
# it on every architecture, and where they do, it is not required elsewhere.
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

# Stack clash protection shows only in a frame larger than a page, which the program has not.
probe_report=$(hardening-check "${options[@]}" "$probe") || true
echo "probe: $probe_report"
grep -q "^ Stack clash protection: yes" <<<"$probe_report" ||
  fail "hardening-check: the probe's stack clash protection is not yes"
# Control-flow protection marks every function an indirect call may enter with an end-branch
# instruction: the program's own main among them.
if [ "$x86" -eq 1 ]; then
  first=$(objdump -d --no-show-raw-insn --disassemble=main "$program" |
    awk '/<main>:$/ { getline; print $2; exit }')
  [[ $first == endbr* ]] || fail "objdump: main begins with '$first', not an end-branch mark"
fi
# The third level checks a copy into a buffer whose size only the allocation knows.
if [ "$fortify_level" -ge 3 ]; then
  readelf -W --dyn-syms "$probe" | grep -q "__memcpy_chk" ||
    fail "readelf: the probe's copy is not checked: not built at the third fortification level"
fi
exit "$failed"
