#!/usr/bin/env bash
# Runs a command on a fresh virtual X display (2400x1600, 24 bits: room for the editor at twice its size; no window
# manager) and stops the display after it. Usage: run-on-xvfb.sh COMMAND [ARGUMENTS...]
#
# The display number is drawn from 100..899, never 0: JUCE falls back to :0.0 when DISPLAY is unset, so test
# executables without a display of their own would connect to a server on :0 and die with it when it stops. Xvfb
# itself refuses a number another server holds (its lock file), and the next drawn number is tried, so executables
# started side by side, from one build tree or several, never share a display. -displayfd reports when it is ready.
set -euo pipefail

scratch="$(mktemp -d)"
server=""
cleanup()
{
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# Starts Xvfb on display $1; true once it accepts connections, false when it gave up (the number is taken).
start_server()
{
    : >"$scratch/display"
    Xvfb ":$1" -displayfd 3 -screen 0 2400x1600x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
    server=$!
    for _ in $(seq 1 200); do
        [ -s "$scratch/display" ] && return 0
        if ! kill -0 "$server" 2>/dev/null; then
            wait "$server" 2>/dev/null || true
            server=""
            return 1
        fi
        sleep 0.05
    done
    echo "Xvfb gave no display number in 10 s"; cat "$scratch/xvfb.log"; exit 1
}

for _ in $(seq 1 50); do
    start_server "$((100 + RANDOM % 800))" && break
done
[ -n "$server" ] || { echo "Xvfb did not start:"; cat "$scratch/xvfb.log"; exit 1; }

export DISPLAY=":$(head -n1 "$scratch/display")"
status=0
"$@" || status=$?
exit "$status"
