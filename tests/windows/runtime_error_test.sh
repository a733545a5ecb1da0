#!/bin/sh
# An untrapped run-time error under Wine: the message box titled "Tolvenar" stands over the
# window until it is dismissed, then the program ends with the run-time error's status.
# Usage: runtime_error_test.sh PROGRAM EXPECTED_STATUS; WINEPREFIX names the prefix to use.
# Every server and program it starts it ends by its pid; every wait is bounded.
set -u
program=$1
expected_status=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
: "${WINEPREFIX:?WINEPREFIX must name a prefix of its own}"

scratch=$(mktemp -d)
xvfb_pid=
openbox_pid=
program_pid=
cleanup() {
  for pid in $program_pid $openbox_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
  done
  timeout 30 wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Calls "$@" every tenth of a second until it succeeds, for at most $1 seconds.
within() {
  tries=$(($1 * 10))
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
xvfb_pid=$!
within 15 test -s "$scratch/display" || fail "Xvfb did not start"
DISPLAY=:$(cat "$scratch/display")
export DISPLAY
openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
openbox_pid=$!

timeout 30 wineserver -k 2>/dev/null
wine "$program" >"$scratch/program.log" 2>&1 &
program_pid=$!

windows_titled_tolvenar() {
  xdotool search --onlyvisible --name '^Tolvenar$' 2>/dev/null | wc -l
}
has_windows() { [ "$(windows_titled_tolvenar)" -ge "$1" ]; }

within 30 has_windows 1 || fail "no window titled Tolvenar"
sleep 1  # let the window take the focus, which starts on UP
xdotool key space
within 15 has_windows 2 || fail "no message box titled Tolvenar after the error"
kill -0 "$program_pid" 2>/dev/null || fail "ended before the message was dismissed"
sleep 1
kill -0 "$program_pid" 2>/dev/null || fail "ended while the message was showing"

xdotool key Return
within 15 sh -c "! kill -0 $program_pid 2>/dev/null" || fail "still running after the message"
wait "$program_pid"
status=$?
program_pid=
[ "$status" -eq "$expected_status" ] || fail "ended with status $status, expected $expected_status"
echo "message box shown, program ended with status $status"
