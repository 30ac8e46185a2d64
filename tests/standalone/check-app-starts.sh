#!/usr/bin/env bash
# Starts the standalone app on a virtual display with a fresh home folder (no sound card, no saved state), checks it
# is still running after a few seconds, then closes it. Usage: check-app-starts.sh PATH-TO-APP
set -euo pipefail
app="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/xdg"
mkdir -p "$HOME" "$XDG_DATA_HOME"
# A young notifications cache: the app does not ask the maker's service.
mkdir -p "$XDG_DATA_HOME/Vantreo/Temp/News" && touch "$XDG_DATA_HOME/Vantreo/Temp/News/KAV-41.vtn"

xvfb-run -a -s "-screen 0 1400x900x24" "$app" >"$scratch/app.log" 2>&1 &
runner=$!
sleep 6
# The app is the child of xvfb-run's shell.
app_pid="$(pgrep -P "$runner" -f "$app" || pgrep -n -f "^$app\$" || true)"
if ! kill -0 "$runner" 2>/dev/null || [ -z "$app_pid" ]; then
    echo "standalone app is not running after 6 s"; cat "$scratch/app.log"; wait "$runner" || true; exit 1
fi
kill -TERM "$app_pid"
status=0
wait "$runner" || status=$?
# SIGTERM ends the app; a crash (SIGSEGV/SIGABRT) before that would have stopped it earlier.
echo "standalone app ran 6 s (exit after SIGTERM: $status)"
exit 0
