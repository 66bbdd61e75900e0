#!/usr/bin/env bash
# Runs a command on a private virtual X display:
#   scripts/test/with_display.sh command [argument ...]
# Xvfb picks a free display number itself (-displayfd), so any number of
# these can run side by side on one machine without taking each other's
# display. Only holders of the run's own cookie may connect. The command's
# exit status is the script's.
set -euo pipefail

folder="$(mktemp -d)"
server=""
finish() {
    if [[ -n "$server" ]]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export XAUTHORITY="$folder/Xauthority"
cookie="$(mcookie)"
# The server accepts every cookie of its file whatever display it names;
# the entry for the real display number follows once Xvfb has chosen it.
touch "$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 . "$cookie"

mkfifo "$folder/display"
# -noreset: by default the server resets whenever its last client leaves,
# and a test program connecting during that reset fails to start. Test
# programs come and go one after the other, so that happens.
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 1920x1080x24 \
    3>"$folder/display" >"$folder/Xvfb.log" 2>&1 &
server=$!
# Xvfb writes the number once it takes connections; a server that fails
# closes the pipe without one.
number=""
read -r number <"$folder/display" || true
if [[ ! "$number" =~ ^[0-9]+$ ]]; then
    echo "with_display: Xvfb did not start:" >&2
    cat "$folder/Xvfb.log" >&2
    exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$number" . "$cookie"
export DISPLAY=":$number"
unset WAYLAND_DISPLAY

status=0
"$@" || status=$?
exit "$status"
