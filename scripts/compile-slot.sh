#!/usr/bin/env bash
# Compiler launcher of builds that opted in to a machine-wide compile limit (configure with KAV41_COMPILE_SLOTS=N):
# "compile-slot.sh N command..." runs the command while holding one of N slot locks shared by every opted-in build on
# the machine, so several builds at once cannot exhaust its memory. A compile takes the first free slot. While all are
# busy, waiters sleep on a queue lock; only the head of the queue waits for a slot, in the kernel on one slot at a time
# for a moment each, so waiting costs no processor time and no slot stays idle for long while a compile waits.
slots=$1
shift
if ! [[ $slots =~ ^[1-9][0-9]*$ ]]; then
    echo "compile-slot.sh: the slot count must be a positive integer, not '$slots'" >&2
    exit 2
fi

dir=${TMPDIR:-/tmp}/kav41-compile-slots
mkdir -p "$dir"

# Opens a lock file read-only on fd $lock (flock needs no write access, so files made by another user serve too).
openLock()
{
    [[ -e $1 ]] || : >>"$1"
    exec {lock}<"$1"
}

# Locks slot $1 on fd $slot, waiting at most $2 seconds; the fd is closed again when that fails.
lockSlot()
{
    openLock "$dir/$1" || return 1
    slot=$lock
    flock -w "$2" "$slot" && return 0
    exec {slot}<&-
    return 1
}

takeFreeSlot()
{
    for ((i = 0; i < slots; i++)); do
        lockSlot "$i" 0 && return 0
    done
    return 1
}

if ! takeFreeSlot; then
    openLock "$dir/queue" || exit 1
    queue=$lock
    flock "$queue"
    for ((round = 0; ; round++)); do
        takeFreeSlot && break
        lockSlot $((round % slots)) 0.2 && break
    done
    exec {queue}<&- # lets the next waiter in
fi

"$@"
