#!/usr/bin/env bash
# Opt-in compiler launcher (configure with KAV41_COMPILE_SLOTS=N): runs one compile while holding one of N slots shared
# by every build on the machine that opted in, so several builds at once cannot exhaust its memory. Each compile takes
# the first free slot, waiting on one only when all are busy.
slots=${KAV41_COMPILE_SLOTS:-$(nproc)}
dir=${TMPDIR:-/tmp}/kav41-compile-slots
mkdir -p "$dir"
while true; do
    for ((i = 0; i < slots; i++)); do
        exec {fd}>"$dir/$i"
        if flock -n "$fd"; then
            "$@"
            exit $?
        fi
        exec {fd}>&-
    done
    sleep 0.2
done
