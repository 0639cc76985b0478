#!/bin/bash
# The Windows program under Wine started with command lines players and makers type: many
# words, words in other alphabets, quoted paths whose backslashes meet the quotes.
#
#   bash tests/e2e/wine_arguments.sh <kvupdate.exe> <native kvupdate>
#
# Each row of the table is the text after the program's name, given to the program exactly
# as written: rawstart.exe (rawstart.c) starts it through CreateProcessW with that line, for
# the Wine loader quotes arguments its own way and could not give, say, a line ending in \".
#
#   row       text after the program's name         the arguments Windows splits it into
#   words     w1 w2 ... w70                         seventy words
#   cyrillic  Привет                                one word the ANSI code page cannot spell
#   greek     Καλημέρα                              likewise
#   chinese   你好                                  likewise
#   games     "C:\Games\"                           C:\Games"  (\" is a quote inside the quotes)
#   spaces    "C:\Program Files\Kick Vale\\"        C:\Program Files\Kick Vale\
#   quotes    say \"hi\" a\"b                       say  "hi"  a"b
#
# 1. "-pack" and the row, in a folder with the eighteen files: the "Setup" box says "Packed
#    files successfully !" and is answered with Return, the program ends with status 0, and
#    update.dat is what the native program's plain -pack writes for the same files; nothing
#    else is left in the folder. Also the games row followed by "-pack": the open quote takes
#    "-pack" into the same argument (C:\Games" -pack), and the program still packs, for a
#    packing run is asked for by "-pack" anywhere in the command line's text.
# 2. The row alone, in a folder with the eighteen files and without the fonts: the wizard
#    starts, and its "Error" box names the missing font file; answered with Return, the
#    program ends with status 0, having packed nothing and changed nothing.
# 3. Switch values the ANSI code page (1252, Wine's in the C.UTF-8 locale) cannot spell, of
#    folders that do not exist, so that no short name stands for them: "-silent
#    -log=C:\журнал\x.log" and "-silent -location=C:\Нет", started by the Wine loader as a
#    script starts the program, end with status 2 and a report on standard output naming the
#    switch (-log, -location); the folder and the top of drive C: are unchanged.
# Every row is run; the rows that fail are listed at the end.
# The program may be the win64 or the win32 build; kv_wine_for picks its loader (rawstart.exe
# is a 64-bit program and starts either).
# Exit status 77 when Wine, Xvfb, xdotool, mingw-w64 or a program is missing, or when the
# program is 32-bit and this machine cannot run it (the test is skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"
. "$(dirname "$0")/rows.sh"

kv_init wine_arguments

EXE=$1
NATIVE=$2
if [ -z "$EXE" ] || [ -z "$NATIVE" ]; then
    echo "usage: $0 <kvupdate.exe> <native kvupdate>" >&2
    exit 2
fi
kv_require wine wineserver Xvfb xdotool xdpyinfo xwininfo cmp diff x86_64-w64-mingw32-gcc
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build the win64 or win32 preset)"
[ -x "$NATIVE" ] || kv_skip "no native program at $NATIVE (build the native preset)"
kv_absolute EXE NATIVE
kv_wine_for "$EXE"
# Wine takes its ANSI code page from the Unix locale: 1252 in C.UTF-8, whatever this
# machine's own setting; and it reads the loader's arguments as UTF-8.
export LC_ALL=C.UTF-8

NLS_KEY='HKLM\System\CurrentControlSet\Control\Nls\CodePage'
NO_FONTS="Unable to open graphics: the font file arial_narrow_10.fnt is missing. Extract all files of the update into one folder, then start kvupdate.exe from that folder."

# --- the table -------------------------------------------------------------------------------
ROW_NAMES=()
ROW_TEXTS=()
row() {
    ROW_NAMES+=("$1")
    ROW_TEXTS+=("$2")
}
row words "$(seq -f 'w%g' -s ' ' 1 70)"
row cyrillic 'Привет'
row greek 'Καλημέρα'
row chinese '你好'
row games '"C:\Games\"'
row spaces '"C:\Program Files\Kick Vale\\"'
row quotes 'say \"hi\" a\"b'

# --- the eighteen files and their package --------------------------------------------------------
# Every file has its own length; kv9900.exe is larger than one 64 KiB copy chunk and
# events_nor.cfg is empty.
FIXTURE=$KV_TMP/fixture
kv_packing_fixture "$FIXTURE"

# The package the maker's Linux program writes for these files: the one every row must write.
cp -r "$FIXTURE" "$KV_TMP/native"
(cd "$KV_TMP/native" && env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 30 "$NATIVE" -pack) \
    >"$KV_ARTIFACTS/native.out" 2>"$KV_ARTIFACTS/native.err" ||
    kv_fail "native -pack failed (stderr: $KV_ARTIFACTS/native.err)"
EXPECTED=$KV_TMP/native/update.dat
[ -s "$EXPECTED" ] || kv_fail "native -pack wrote no update.dat"

# --- the display, the prefix and the helpers -------------------------------------------------
kv_start_xvfb
kv_make_prefix
kv_build_boxtext || kv_fail "cannot build boxtext.exe (log: $KV_ARTIFACTS/boxtext-build.log)"
kv_build_windows_tool rawstart -municode || kv_fail "cannot build rawstart.exe (log: $KV_ARTIFACTS/rawstart-build.log)"
code_page=$(kv_wine_reg_value "$NLS_KEY" ACP)
[ "$code_page" = 1252 ] || kv_fail "Wine's ANSI code page in C.UTF-8 is '$code_page', not 1252"

# windows_path PATH - the Unix path as the prefix's drive Z: names it.
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}


# start DIR TEXT - the program started in DIR with the command line "EXE" TEXT, exactly.
start() {
    local dir=$1 line
    line="$KV_TMP/line-$((${#KV_STARTED_PIDS[@]} + 1)).txt"
    printf '"%s" %s' "$(windows_path "$EXE")" "$2" >"$line"
    KV_WINE=$KV_WINE64 kv_wine_start "$dir" "$KV_TMP/rawstart.exe" "$(windows_path "$line")"
    kv_log "$KV_ROW: the command line is $(cat "$line")"
}

# box CAPTION TEXT - the box with that caption comes up saying TEXT and is answered with Return.
box() {
    local said
    said=$(kv_answer_box "$1" 30 && printf '%s' "$KV_BOX_TEXT") || { kv_row_fail "no '$1' box answered"; return 1; }
    [ "$said" = "$2" ] || kv_row_fail "the '$1' box says '$said', expected '$2'"
}

# ended STATUS - the program started last ends within 30 s with STATUS.
ended() {
    local deadline=$((SECONDS + 30)) status
    while kv_running; do
        [ "$SECONDS" -lt "$deadline" ] || { kv_diagnose "exit-timeout"; kv_row_fail "still running after 30 s"; return 1; }
        sleep 0.1
    done
    wait "$KV_PID"
    status=$?
    [ "$status" -eq "$1" ] ||
        kv_row_fail "exit status $status, expected $1; it printed: $(tr -d '\r' <"$KV_ARTIFACTS/run-${#KV_STARTED_PIDS[@]}.log")"
}

# settle - after a failed row: a program of the row's still running is ended with everything
# else in our prefix, so the next row meets no box of this one's.
settle() {
    kv_running || return 0
    timeout 20 wineserver -k >/dev/null 2>&1
    timeout 20 wineserver -w >/dev/null 2>&1
    wait "$KV_PID" 2>/dev/null
}
KV_ROW_SETTLE=settle

# packs TEXT - "-pack" in TEXT, in a copy of the eighteen files: 1.
packs() {
    local dir=$KV_TMP/pack-${#KV_STARTED_PIDS[@]} left
    cp -r "$FIXTURE" "$dir"
    start "$dir" "$1"
    box Setup "Packed files successfully !" || return 1
    ended 0 || return 1
    [ -f "$dir/update.dat" ] || { kv_row_fail "no update.dat written"; return 1; }
    cmp "$EXPECTED" "$dir/update.dat" >&2 || { kv_row_fail "update.dat differs from the native program's"; return 1; }
    left=$(kv_leftovers "$dir")
    [ -z "$left" ] || kv_row_fail "left in the folder: $left"
}

# starts TEXT - the wizard's start without the fonts: 2.
starts() {
    start "$PLAIN" "$1"
    box Error "$NO_FONTS" || return 1
    ended 0 || return 1
    kv_wizard_listing "$PLAIN" | diff "$KV_TMP/plain.txt" - >&2 || kv_row_fail "the folder changed (packed?)"
}

# drive_top - the names at the top of the prefix's drive C:.
drive_top() {
    ls -A "$WINEPREFIX/drive_c"
}

# refuses SWITCH ARG... - the program started by the loader with the arguments, as a script
# starts it (no display, standard output to a file): status 2, the report naming SWITCH: 3.
refuses() {
    local switch=$1 name=refused$1
    shift
    drive_top >"$KV_TMP/top-before.txt"
    kv_run "$name" "$PLAIN" env -u DISPLAY "$KV_WINE" "$EXE" "$@"
    tr -d '\r' <"$KV_ARTIFACTS/$name.out" >"$KV_TMP/$name.report"
    kv_log "$KV_ROW: it reported: $(cat "$KV_TMP/$name.report")"
    [ "$KV_STATUS" -eq 2 ] || { kv_row_fail "exit status $KV_STATUS, expected 2"; return 1; }
    grep -q -F -e "$switch" "$KV_TMP/$name.report" ||
        { kv_row_fail "the report does not name $switch: $(cat "$KV_TMP/$name.report")"; return 1; }
    kv_wizard_listing "$PLAIN" | diff "$KV_TMP/plain.txt" - >&2 || { kv_row_fail "the folder changed"; return 1; }
    drive_top | diff "$KV_TMP/top-before.txt" - >&2 || kv_row_fail "the top of drive C: changed"
}

# --- 1. packing with each row ----------------------------------------------------------------------
for i in "${!ROW_NAMES[@]}"; do
    kv_row "-pack ${ROW_NAMES[$i]}" packs "-pack ${ROW_TEXTS[$i]}"
done
kv_row "games -pack" packs '"C:\Games\" -pack'

# --- 2. the wizard's start with each row -------------------------------------------------------------
PLAIN=$KV_TMP/plain
cp -r "$FIXTURE" "$PLAIN"
kv_wizard_listing "$PLAIN" >"$KV_TMP/plain.txt"
for i in "${!ROW_NAMES[@]}"; do
    kv_row "${ROW_NAMES[$i]}" starts "${ROW_TEXTS[$i]}"
done

# --- 3. switch values the code page cannot spell -------------------------------------------------------
[ ! -e "$WINEPREFIX/drive_c/журнал" ] && [ ! -e "$WINEPREFIX/drive_c/Нет" ] ||
    kv_fail "the prefix already has C:\\журнал or C:\\Нет"
kv_row "-silent -log=C:\\журнал\\x.log" refuses -log -silent '-log=C:\журнал\x.log'
kv_row "-silent -location=C:\\Нет" refuses -location -silent '-location=C:\Нет'

kv_rows_done
exit 0
