#!/bin/bash
# The Linux program started with command lines players and makers type: many words, words in
# other alphabets, paths with quotes, backslashes and spaces, and lines longer than the
# 32,767 characters a Windows command line holds.
#
#   bash tests/e2e/native_arguments.sh <kvupdate> <fonts dir>
#
# Each row of the table is the arguments after the program's name, as a shell hands them
# over; the paths are those the Windows program is given for the same typed text
# (wine_arguments.sh):
#
#   row       arguments
#   words     w1 w2 ... w70
#   cyrillic  Привет
#   greek     Καλημέρα
#   chinese   你好
#   games     C:\Games"
#   spaces    C:\Program Files\Kick Vale\
#   quotes    say  "hi"  a"b
#   long      one argument of 40,000 bytes
#   many      4,000 arguments, 55,999 bytes joined by spaces
#
# 1. "-pack" first and then the row, without a display, in a folder with the eighteen files:
#    standard error is only "Setup: Packed files successfully !", the status 0, and update.dat
#    is what the plain "-pack" writes for the same files; nothing else is left in the folder.
#    Also the one argument C:\Games" -pack (what Windows makes of "C:\Games\" -pack): a
#    packing run is asked for by "-pack" anywhere in the command line's text.
# 2. The row alone, on a virtual X display, in a folder with the fonts and the eighteen
#    files: the wizard's window "Kickvale 99/00 Update" comes up; Escape ends the program with
#    status 0 and its window goes; nothing in the folder changed.
# Every row is run; the rows that fail are listed at the end.
# Exit status 77 when Xvfb, xdotool or an input is missing (the test is skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"
. "$(dirname "$0")/rows.sh"

kv_init native_arguments

EXE=$1
FONTS=$2
if [ -z "$EXE" ] || [ -z "$FONTS" ]; then
    echo "usage: $0 <kvupdate> <fonts dir>" >&2
    exit 2
fi
kv_require Xvfb xdotool xdpyinfo xwininfo cmp diff
[ -x "$EXE" ] || kv_skip "no program at $EXE (build the native preset)"
kv_require_fonts "$FONTS" native
kv_absolute EXE FONTS
export LC_ALL=C.UTF-8
TITLE='Kickvale 99/00 Update'

# --- the table -------------------------------------------------------------------------------
ROWS=(words cyrillic greek chinese games spaces quotes long many)

# row_arguments ROW - the row's arguments into ARGS.
row_arguments() {
    case $1 in
    words) mapfile -t ARGS < <(seq -f 'w%g' 1 70) ;;
    cyrillic) ARGS=('Привет') ;;
    greek) ARGS=('Καλημέρα') ;;
    chinese) ARGS=('你好') ;;
    games) ARGS=('C:\Games"') ;;
    spaces) ARGS=('C:\Program Files\Kick Vale\') ;;
    quotes) ARGS=(say '"hi"' 'a"b') ;;
    long) ARGS=("$(head -c 40000 /dev/zero | tr '\0' x)") ;;
    many) mapfile -t ARGS < <(seq -f 'argument-%04g' 1 4000) ;;
    *) kv_fail "no row $1" ;;
    esac
}

# --- the eighteen files and their package --------------------------------------------------------
FIXTURE=$KV_TMP/fixture
kv_packing_fixture "$FIXTURE"

# pack_run DIR ARG... - the program run in DIR with the arguments, as a build script runs the
# packing: no display, so its report goes to standard error ($KV_ARTIFACTS/DIR's name.err).
pack_run() {
    local name
    name=$(basename "$1")
    (cd "$1" && shift && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 30 "$EXE" "$@") \
        >"$KV_ARTIFACTS/$name.out" 2>"$KV_ARTIFACTS/$name.err"
}
cp -r "$FIXTURE" "$KV_TMP/plain-pack"
pack_run "$KV_TMP/plain-pack" -pack || kv_fail "the plain -pack failed: $(cat "$KV_ARTIFACTS/plain-pack.err")"
EXPECTED=$KV_TMP/plain-pack/update.dat
[ -s "$EXPECTED" ] || kv_fail "the plain -pack wrote no update.dat"
printf 'Setup: Packed files successfully !\n' >"$KV_TMP/packed.txt"

PACKS=0

# packs ARG... - the packing run with these arguments, in a copy of the eighteen files: 1.
packs() {
    local dir status left
    PACKS=$((PACKS + 1))
    dir=$KV_TMP/pack-$PACKS
    cp -r "$FIXTURE" "$dir"
    pack_run "$dir" "$@"
    status=$?
    [ "$status" -eq 0 ] ||
        { kv_row_fail "exit status $status, expected 0; it printed: $(cat "$KV_ARTIFACTS/pack-$PACKS.err")"; return 1; }
    cmp -s "$KV_TMP/packed.txt" "$KV_ARTIFACTS/pack-$PACKS.err" ||
        { kv_row_fail "it reported: $(cat "$KV_ARTIFACTS/pack-$PACKS.out" "$KV_ARTIFACTS/pack-$PACKS.err")"; return 1; }
    cmp "$EXPECTED" "$dir/update.dat" >&2 || { kv_row_fail "update.dat differs from the plain -pack's"; return 1; }
    left=$(kv_leftovers "$dir")
    [ -z "$left" ] || kv_row_fail "left in the folder: $left"
}

# starts ARG... - the wizard's window with these arguments, closed with Escape: 2.
starts() {
    local window deadline status
    # Started quietly: the longest rows would fill the log with their arguments.
    kv_native_start "$PLAIN" "$EXE" "$@" 2>/dev/null
    kv_log "$KV_ROW: started with $# argument(s), $(($(printf "%s " "$@" | wc -c) - 1)) bytes joined by spaces (pid $KV_PID)"
    window=$(kv_wait_window "$TITLE" 30) || { kv_row_fail "no window '$TITLE'"; return 1; }
    kv_key "$window" Escape
    deadline=$((SECONDS + 30))
    while kv_running; do
        [ "$SECONDS" -lt "$deadline" ] || { kill "$KV_PID"; wait "$KV_PID"; kv_row_fail "still running 30 s after Escape"; return 1; }
        sleep 0.1
    done
    wait "$KV_PID"
    status=$?
    [ "$status" -eq 0 ] || { kv_row_fail "after Escape the exit status is $status, expected 0"; return 1; }
    kv_window_gone "$window" 5 || { kv_row_fail "the program ended but its window is still shown"; return 1; }
    kv_wizard_listing "$PLAIN" | diff "$KV_TMP/plain.txt" - >&2 || kv_row_fail "the folder changed"
}

# --- 1. packing with each row ----------------------------------------------------------------------
for name in "${ROWS[@]}"; do
    row_arguments "$name"
    kv_row "-pack $name" packs -pack "${ARGS[@]}"
done
kv_row "games -pack" packs 'C:\Games" -pack'

# --- 2. the wizard's window with each row ---------------------------------------------------------
kv_start_xvfb
# SDL on the X display, whatever the caller's environment says; a registry store of the test's own.
export SDL_VIDEODRIVER=x11
unset WAYLAND_DISPLAY
export KVUPDATE_REGISTRY=$KV_TMP/registry
mkdir -p "$KVUPDATE_REGISTRY"
PLAIN=$KV_TMP/plain
cp -r "$FIXTURE" "$PLAIN" && cp "$FONTS"/*.fnt "$PLAIN/" || kv_fail "cannot fill $PLAIN"
kv_wizard_listing "$PLAIN" >"$KV_TMP/plain.txt"
for name in "${ROWS[@]}"; do
    row_arguments "$name"
    kv_row "$name" starts "${ARGS[@]}"
done

kv_rows_done
exit 0
