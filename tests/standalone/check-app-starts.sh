#!/usr/bin/env bash
# Starts the standalone app on the X display in DISPLAY (CTest runs this through tests/support/run-on-xvfb.sh) with a
# fresh home folder (no sound card, no saved state), checks it is still running after a few seconds, then closes it.
# Usage: check-app-starts.sh PATH-TO-APP
set -euo pipefail
app="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/xdg"
mkdir -p "$HOME" "$XDG_DATA_HOME"
# A young notifications cache: the app does not ask the maker's service.
mkdir -p "$XDG_DATA_HOME/Vantreo/Temp/News" && touch "$XDG_DATA_HOME/Vantreo/Temp/News/KAV-41.vtn"

"$app" >"$scratch/app.log" 2>&1 &
app_pid=$!
sleep 6
if ! kill -0 "$app_pid" 2>/dev/null; then
    status=0
    wait "$app_pid" || status=$?
    echo "standalone app is not running after 6 s (exit status $status)"; cat "$scratch/app.log"; exit 1
fi
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
# SIGTERM ends the app; a crash (SIGSEGV/SIGABRT) before that would have stopped it earlier.
echo "standalone app ran 6 s (exit after SIGTERM: $status)"
exit 0
