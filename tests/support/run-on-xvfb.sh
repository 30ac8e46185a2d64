#!/usr/bin/env bash
# Runs a command on a fresh virtual X display (2400x1600, 24 bits: room for the editor at twice its size; no window
# manager) and stops the display after it.
# Xvfb chooses a free display number itself (-displayfd), so test executables started side by side, from one build
# tree or several, never race for a number as `xvfb-run -a` can. Usage: run-on-xvfb.sh COMMAND [ARGUMENTS...]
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

Xvfb -displayfd 3 -screen 0 2400x1600x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
server=$!

for _ in $(seq 1 200); do
    [ -s "$scratch/display" ] && break
    if ! kill -0 "$server" 2>/dev/null; then
        echo "Xvfb did not start:"; cat "$scratch/xvfb.log"; exit 1
    fi
    sleep 0.05
done
[ -s "$scratch/display" ] || { echo "Xvfb gave no display number in 10 s"; exit 1; }

export DISPLAY=":$(head -n1 "$scratch/display")"
status=0
"$@" || status=$?
exit "$status"
