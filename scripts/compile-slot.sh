#!/usr/bin/env bash
# Compiler launcher: runs one compile while holding one of a machine-wide set of slots (one per core by default), so
# several builds sharing a machine cannot exhaust its memory. A single build is not slowed down.
slots=${KAV41_COMPILE_SLOTS:-$(nproc)}
dir=${TMPDIR:-/tmp}/kav41-compile-slots
mkdir -p "$dir"
exec flock "$dir/$((RANDOM % slots))" "$@"
