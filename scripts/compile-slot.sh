#!/usr/bin/env bash
# Opt-in compiler launcher (configure with KAV41_COMPILE_SLOTS=N): runs one compile while holding one of N slots shared
# by every build on the machine that opted in, so several builds at once cannot exhaust its memory. A compile takes the
# first free slot; when all are busy it sleeps on one of them (no polling).
slots=${KAV41_COMPILE_SLOTS:-$(nproc)}
dir=${TMPDIR:-/tmp}/kav41-compile-slots
mkdir -p "$dir"
for ((i = 0; i < slots; i++)); do
    exec {fd}>"$dir/$i"
    if flock -n "$fd"; then
        "$@"
        exit $?
    fi
    exec {fd}>&-
done
exec flock "$dir/$((RANDOM % slots))" "$@"
