#!/bin/bash
# How much of a core the native program takes while it shows a page and nobody touches it.
#
#   bash tests/bench/idle_cpu.sh <kvupdate> <fonts dir> [seconds, default 5]
#
# Starts Xvfb on a display of its own, starts the program in a sample folder that holds only
# the fonts (so it shows page 0, the choice of language, and waits there), lets the page
# appear, then reads the process's CPU time (utime + stime of /proc/PID/stat) at the start and
# at the end of the given wall time and prints the share of one core and its ratio to the
# 1 % goal. Afterwards the program is stopped by its process id, and Xvfb by its own.
#
# A benchmark: it prints a figure and is not one of the tests. Exit status 0 when it measured,
# 1 when it could not, 77 when a tool or an input is missing.

. "$(dirname "$0")/../e2e/lib.sh"

kv_init idle_cpu

EXE=$1
FONTS=$2
WALL=${3:-5}
if [ -z "$EXE" ] || [ -z "$FONTS" ]; then
    echo "usage: $0 <kvupdate> <fonts dir> [seconds]" >&2
    exit 2
fi
kv_require Xvfb xdotool xdpyinfo awk
[ -x "$EXE" ] || kv_skip "no program at $EXE (build the native preset)"
kv_require_fonts "$FONTS" native
kv_absolute EXE

SAMPLE=$KV_TMP/sample
mkdir -p "$SAMPLE" || kv_fail "cannot make $SAMPLE"
cp "$FONTS"/*.fnt "$SAMPLE/" || kv_fail "cannot copy the fonts from $FONTS"
# A registry store of its own, so the caller's is never read.
export KVUPDATE_REGISTRY=$KV_TMP/registry

kv_start_xvfb
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY

kv_native_start "$SAMPLE" "$EXE"
kv_wait_window 'Kickvale 99/00 Update' 30 >/dev/null || exit 1
# The first page is drawn and shown within the first passes; start counting after that.
sleep 1
kv_running || kv_fail "the program ended on its own"

TICKS=$(getconf CLK_TCK)

# cpu_ticks PID - utime + stime of the process (all its threads), in clock ticks. The fields
# are counted after the command name, which is in parentheses and may hold spaces.
cpu_ticks() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    printf '%s\n' "${stat##*) }" | awk '{ print $12 + $13 }'
}

# run_ns PID - the time the scheduler has run the process's threads, in nanoseconds (finer
# than the clock ticks; empty where the kernel keeps no such count).
run_ns() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { if (NR) printf "%.0f\n", sum }'
}

now_ns() {
    date +%s%N
}

start_ticks=$(cpu_ticks "$KV_PID") || kv_fail "cannot read /proc/$KV_PID/stat"
start_run=$(run_ns "$KV_PID")
start_ns=$(now_ns)
sleep "$WALL"
end_ticks=$(cpu_ticks "$KV_PID") || kv_fail "the program ended during the measurement"
end_run=$(run_ns "$KV_PID")
end_ns=$(now_ns)

awk -v t0="$start_ticks" -v t1="$end_ticks" -v r0="$start_run" -v r1="$end_run" -v w0="$start_ns" -v w1="$end_ns" \
    -v hz="$TICKS" 'BEGIN {
    cpu = (t1 - t0) / hz
    wall = (w1 - w0) / 1e9
    share = 100 * cpu / wall
    printf "idle on page 0: %.2f s of CPU (utime + stime) in %.2f s of wall time = %.2f %% of a core\n", cpu, wall, share
    printf "ratio to the 1 %% goal: %.2f (%s; one clock tick is %.0f ms = %.2f %% of this wall time)\n",
        share / 1.0, share <= 1 ? "within" : "over", 1000 / hz, 100 / hz / wall
    if (r0 != "" && r1 != "")
        printf "scheduler run time: %.1f ms = %.3f %% of a core\n", (r1 - r0) / 1e6, 100 * (r1 - r0) / 1e9 / wall
}'

# SDL turns SIGTERM into a quit event, which the program takes as a click on the close box.
kill "$KV_PID" 2>/dev/null
kv_wait_exit 10
kv_log "the program ended with status $KV_STATUS"
exit 0
