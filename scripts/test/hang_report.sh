#!/usr/bin/env bash
# Runs a test program (the command line it is given). When
# MIROVAN_HANG_REPORT_SECONDS is set and the program still runs after that
# many seconds, prints the stack of each of its threads and stops it, so a
# test that hangs in an unattended run shows where it waits instead of
# only timing out. Without the variable the program simply runs.
#
#   MIROVAN_HANG_REPORT_SECONDS=540 hang_report.sh PROGRAM [ARGUMENT ...]
set -uo pipefail

limit="${MIROVAN_HANG_REPORT_SECONDS:-}"
if [[ -z "$limit" ]]; then
    exec "$@"
fi

"$@" &
program=$!
sleep "$limit" &
timer=$!
# The test runner stops a test by signalling this script: pass it on.
trap 'kill -TERM "$program" "$timer" 2>/dev/null' TERM INT

finished=""
wait -n -p finished "$program" "$timer"
status=$?
if [[ "$finished" == "$program" ]]; then
    kill "$timer" 2>/dev/null
    wait "$timer" 2>/dev/null
    exit "$status"
fi

echo "hang_report: $1 still runs after $limit s; the stacks of its threads:" >&2
if command -v gdb >/dev/null; then
    gdb --batch --quiet -p "$program" -ex "thread apply all backtrace 30" 2>&1 | grep -v '^\[New LWP' >&2
else
    echo "hang_report: gdb is not installed" >&2
fi
kill -KILL "$program" 2>/dev/null
wait "$program" 2>/dev/null
exit 124
