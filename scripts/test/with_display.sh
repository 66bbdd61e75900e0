#!/usr/bin/env bash
# Runs a command on private virtual X displays:
#   scripts/test/with_display.sh [--displays N] command [argument ...]
# Xvfb picks a free display number itself (-displayfd), so any number of
# these can run side by side on one machine without taking each other's
# display. Only holders of the run's own cookie may connect. The command's
# exit status is the script's.
#
# With --displays N (for a test runner running N tests at once), N servers
# start and MIROVAN_DISPLAY_POOL names a folder with an empty file per
# display number; the hang reporter every test runs through
# (scripts/test/hang_report.c) locks one that no other test holds. Tests
# side by side on one display disturb each other: a window shown by one
# takes the keyboard focus from another's. DISPLAY names the first server
# for whatever does not take one from the pool.
set -euo pipefail

count=1
if [[ "${1:-}" == "--displays" ]]; then
    count="$2"
    shift 2
fi
if [[ ! "$count" =~ ^[1-9][0-9]*$ ]]; then
    echo "with_display: --displays takes a positive number, not '$count'" >&2
    exit 2
fi

folder="$(mktemp -d)"
servers=()
finish() {
    local server
    for server in "${servers[@]}"; do
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    done
    rm -rf "$folder"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export XAUTHORITY="$folder/Xauthority"
cookie="$(mcookie)"
# The server accepts every cookie of its file whatever display it names;
# the entry for each real display number follows once Xvfb has chosen it.
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"

# All servers start at once; each writes its number once it takes
# connections, and one that fails closes its pipe without one.
for ((index = 0; index < count; index++)); do
    mkfifo "$folder/display-$index"
    # -noreset: by default the server resets whenever its last client
    # leaves, and a test program connecting during that reset fails to
    # start. Test programs come and go one after the other, so that happens.
    Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 1920x1080x24 \
        3>"$folder/display-$index" >"$folder/Xvfb-$index.log" 2>&1 &
    servers+=("$!")
done

mkdir "$folder/pool"
first=""
for ((index = 0; index < count; index++)); do
    number=""
    read -r number <"$folder/display-$index" || true
    if [[ ! "$number" =~ ^[0-9]+$ ]]; then
        echo "with_display: Xvfb did not start:" >&2
        cat "$folder/Xvfb-$index.log" >&2
        exit 1
    fi
    xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
    touch "$folder/pool/$number"
    first="${first:-$number}"
done
export DISPLAY=":$first"
unset WAYLAND_DISPLAY
if ((count > 1)); then
    export MIROVAN_DISPLAY_POOL="$folder/pool"
fi

status=0
"$@" || status=$?
exit "$status"
