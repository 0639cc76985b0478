#!/bin/bash
# The Windows program under Wine when the session ends (logoff, shutdown) or Ctrl+C comes while
# an update is at work: it asks the session to wait, and when the end comes all the same the
# installation is put back whole before the program goes.
#
#   bash tests/e2e/wine_session.sh <kvupdate.exe> <kvupdate_testkeys.exe> <fonts dir> <native kvupdate> \
#       <kvatlas> <kv_fbcompare> [keys dir]
#
# The wizard tests' fixture (wizard_common.sh): an installation at C:\Games\KV9900 whose values,
# Version 3.72 (ENG) and Location, are in the registry's 32-bit view; an update folder with the
# readme files, the fonts and an update.dat whose kv9900.exe is 512 MiB long (so that a run is
# at work for some seconds), packed and signed with maker_a by the native program, which both
# programs take. Each case starts from the installation at 3.72 and must end with it exactly as
# it was (every file and folder with its mode, size and checksum, the update folder too, so no
# kvupdate.kvjournal, no .kvold or .kvnew copy and nothing left beside the package) and Version
# 3.72 in the 32-bit view, nothing of the vendor's in the 64-bit one.
# sendsession.exe (sendsession.c, built here with mingw-w64 for the program's machine, with its
# hook sendsession.dll) plays the session's end: it finds a top-level window by its class once the
# run's journal exists and sends it WM_QUERYENDSESSION and WM_ENDSESSION as Windows does,
# printing each answer.
# 1. The wizard on its working page (page 3, after "Install in English" and Return), its journal
#    there: WM_QUERYENDSESSION is answered 0 (the session is asked to wait); WM_ENDSESSION(FALSE),
#    the end called off, is answered and the run goes on, asking to wait again at the next
#    WM_QUERYENDSESSION; WM_ENDSESSION(TRUE) is answered 0, and at the moment the window procedure
#    has returned from it the installation is already whole at 3.72: sendsession stops the wizard
#    there (its window's thread right after the window procedure, through a hook, the rest of the
#    process a moment later), as Windows may end the process as soon as the answer is in. Let go,
#    the wizard ends with status 0 and its window is gone.
# 2. "kvupdate.exe -silent -lang=ENG -log=C:\kv.log" at work: its hidden window of class
#    "kvupdate-session" answers WM_QUERYENDSESSION with 0 (before and after a WM_ENDSESSION(FALSE),
#    which it answers) and never answers WM_ENDSESSION(TRUE): the process ends itself, with status
#    4, once the run has stopped at the end of its step and put the installation back. Its report
#    (standard output) is where the game was found, the files replaced so far, "interrupted" and
#    "the installation was restored"; the log holds the same lines, each after its time.
# 3. Ctrl+C passed on to the copy started for administrator rights: "kvupdate_testkeys.exe -silent
#    -lang=ENG" with KVUPDATE_TEST_RELAUNCH (the tests' stand-in: the process counts as one without
#    rights and starts its copy with "open"), started from a console program (rawstart.exe) so
#    that it has a console, as when an administrator types the line at a prompt. Once the copy's
#    journal is there, both processes running (two Unix processes, the copy's line holding the
#    hand-back marker, its hand-back folder kvupdate-* in the temporary folder), Ctrl+C reaches
#    the first process only: Wine turns SIGINT sent to a process into a console Ctrl+C for that
#    process, when it has a console. The first process ends with status 4, the copy's; the
#    copy's report, passed on to the first process's standard output, ends with "interrupted"
#    and "the installation was restored"; no hand-back folder is left.
# The programs may be the win64 or the win32 build; kv_wine_for picks the loader, and skips (77)
# a 32-bit program on a machine that cannot run one. Exit status 77 when Wine, Xvfb, xdotool,
# ImageMagick, the mingw-w64 compiler or an input is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init wine_session

EXE=$1
TESTKEYS_EXE=$2
FONTS=$3
NATIVE=$4
ATLAS=$5
COMPARE=$6
KEYS=${7:-$(dirname "$0")/../keys}
if [ -z "$EXE" ] || [ -z "$TESTKEYS_EXE" ] || [ -z "$FONTS" ] || [ -z "$NATIVE" ] || [ -z "$ATLAS" ] ||
    [ -z "$COMPARE" ]; then
    echo "usage: $0 <kvupdate.exe> <kvupdate_testkeys.exe> <fonts dir> <native kvupdate> <kvatlas>" \
        "<kv_fbcompare> [keys dir]" >&2
    exit 2
fi
kv_require wine wineserver Xvfb xdotool xdpyinfo xwininfo import cmp diff truncate
for exe in "$EXE" "$TESTKEYS_EXE"; do
    [ -f "$exe" ] || kv_skip "no Windows program at $exe (build the win64 or win32 preset)"
done
for tool in "$NATIVE" "$ATLAS" "$COMPARE"; do
    [ -x "$tool" ] || kv_skip "no program at $tool (build the native preset)"
done
kv_require_fonts "$FONTS" "win64 or win32"
[ -f "$KEYS/maker_a.pem" ] || kv_skip "no maker_a.pem in $KEYS"
KEYS=$(cd "$KEYS" && pwd)
kv_absolute EXE TESTKEYS_EXE NATIVE ATLAS COMPARE
[ "$(kv_pe_machine "$EXE")" = "$(kv_pe_machine "$TESTKEYS_EXE")" ] ||
    kv_fail "$EXE and $TESTKEYS_EXE are not built for the same machine"
kv_wine_for "$EXE"

OLD_VERSION='Version 3.72 (ENG)'
KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
LOCATION='C:\Games\KV9900'
JOURNAL_PATH="$LOCATION\\kvupdate.kvjournal"
TITLE='Kickvale 99/00 Update'
BIG_SIZE=512M

# sendsession.exe and its hook, which the system loads into the program: for the program's machine.
CC=x86_64-w64-mingw32-gcc
[ "$KV_WINE_BITS" = 64 ] || CC=i686-w64-mingw32-gcc
kv_require x86_64-w64-mingw32-gcc "$CC"
SOURCE_DIR=$(cd "$(dirname "$0")" && pwd)
{
    "$CC" -O1 -Wall -municode -o "$KV_TMP/sendsession.exe" "$SOURCE_DIR/sendsession.c" &&
        "$CC" -O1 -Wall -shared -Wl,--kill-at -DSENDSESSION_HOOK -o "$KV_TMP/sendsession.dll" \
            "$SOURCE_DIR/sendsession.c"
} >"$KV_ARTIFACTS/sendsession-build.log" 2>&1 ||
    kv_fail "cannot build sendsession.exe and sendsession.dll (log: $KV_ARTIFACTS/sendsession-build.log)"
kv_build_windows_tool rawstart -municode || kv_fail "cannot build rawstart.exe (log: $KV_ARTIFACTS/rawstart-build.log)"

# fresh_game - the installation at the old version again, as the fixture makes it, and what
# the installation and the update folder hold now in $KV_TMP/before.txt.
fresh_game() {
    kv_wizard_fresh_game "$GAME" "$OLD_VERSION" "$LOCATION"
    listing >"$KV_TMP/before.txt"
}

# listing - the installation and the update folder, file by file.
listing() {
    local dir
    for dir in "$GAME" "$UPDATE"; do
        echo "== $dir"
        kv_wizard_listing "$dir"
    done
}

# expect_restored WHEN - the installation and the update folder are exactly as fresh_game left
# them and Version is the old one.
expect_restored() {
    listing | diff "$KV_TMP/before.txt" - >&2 ||
        kv_fail "$1: the installation is not as it was (- before the run, + now)"
    kv_wizard_check_record "$1" "$OLD_VERSION" "$LOCATION"
}

# start NAME DIR EXE ARG... - as kv_wine_start, with the program's standard output in
# $KV_ARTIFACTS/NAME.out and its standard error in NAME.err, kept apart.
start() {
    local name=$1 dir=$2 exe=$3
    shift 3
    (cd "$dir" && exec "$KV_WINE" "$exe" "$@") </dev/null >"$KV_ARTIFACTS/$name.out" 2>"$KV_ARTIFACTS/$name.err" &
    KV_PID=$!
    KV_STARTED_PIDS+=("$KV_PID")
    kv_log "$name: started $(basename "$exe") $* in $dir (pid $KV_PID)"
}

# output NAME - what the program NAME (start) has printed so far, without carriage returns.
output() {
    tr -d '\r' <"$KV_ARTIFACTS/$1.out"
}

# send_session NAME ARG... - sendsession.exe with these arguments, its output in
# $KV_ARTIFACTS/NAME.out; once it says it waits for its mark (-after), SESSION_PID is its
# process id.
send_session() {
    local name=$1 deadline
    shift
    (cd "$KV_TMP" && exec "$KV_WINE" "$KV_TMP/sendsession.exe" "$@") </dev/null \
        >"$KV_ARTIFACTS/$name.out" 2>"$KV_ARTIFACTS/$name.err" &
    SESSION_PID=$!
    KV_STARTED_PIDS+=("$SESSION_PID")
    kv_log "$name: started sendsession.exe $* (pid $SESSION_PID)"
    deadline=$((SECONDS + 60))
    until output "$name" | grep -q '^waiting for '; do
        kill -0 "$SESSION_PID" 2>/dev/null ||
            kv_fail "$name: sendsession.exe ended before it waited: $(output "$name") $(cat "$KV_ARTIFACTS/$name.err")"
        [ "$SECONDS" -lt "$deadline" ] || kv_fail "$name: sendsession.exe did not start within 60 s"
        sleep 0.1
    done
}

# expect_answers NAME ANSWER... - sendsession's lines after the window it found are exactly
# the ANSWERs, in order; "no answer" stands for a send that failed, whatever error it left.
expect_answers() {
    local name=$1
    shift
    output "$name" | sed -n '/^window /,$p' | tail -n +2 | sed 's/: no answer (error [0-9]*)$/: no answer/' \
        >"$KV_TMP/$name.answers"
    printf '%s\n' "$@" | diff - "$KV_TMP/$name.answers" >&2 ||
        kv_fail "$name: the window's answers differ (- expected, + sendsession's report:" \
            "$(output "$name" | tr '\n' '|'))"
    kv_log "$name: $(output "$name" | sed -n 's/^window //p'): $(tr '\n' ';' <"$KV_TMP/$name.answers")"
}

# expect_interrupted_report FILE - the report in FILE is where the game was found, the first
# files replaced (none or more, in the package's order), then "interrupted" and "the
# installation was restored" as its last lines.
expect_interrupted_report() {
    local file=$1 lines
    lines=$(wc -l <"$file")
    [ "$lines" -ge 3 ] || kv_fail "$file: the report is too short: $(tr '\n' '|' <"$file")"
    kv_wizard_report "$LOCATION" "$OLD_VERSION" "\\" | head -n $((lines - 2)) >"$KV_TMP/report.expected"
    printf 'interrupted\nthe installation was restored\n' >>"$KV_TMP/report.expected"
    diff "$KV_TMP/report.expected" "$file" >&2 ||
        kv_fail "$file is not the report of an interrupted run that was put back (- expected, + printed)"
}

# --- the prefix, the installation and the update ----------------------------------------------
kv_start_xvfb
kv_make_prefix
GAME=$WINEPREFIX/drive_c/Games/KV9900
UPDATE=$KV_TMP/update
TEMP_DIR=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -name Temp | head -n 1)
[ -n "$TEMP_DIR" ] || kv_fail "no temporary folder in the prefix"
kv_wizard_update "$UPDATE" "$FONTS" "$NATIVE"
# kv9900.exe, the first file replaced, grows to $BIG_SIZE (its tail a hole in the source).
truncate -s "$BIG_SIZE" "$KV_WIZARD_NEW/kv9900.exe" || kv_fail "cannot make kv9900.exe $BIG_SIZE long"
(cd "$KV_WIZARD_NEW" && env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 120 "$NATIVE" -pack "-sign=$KEYS/maker_a.pem") \
    >"$KV_ARTIFACTS/pack.out" 2>"$KV_ARTIFACTS/pack.err" &&
    mv "$KV_WIZARD_NEW/update.dat" "$UPDATE/update.dat" ||
    kv_fail "packing and signing the large update failed (stderr: $KV_ARTIFACTS/pack.err)"
kv_wizard_atlas "$ATLAS" "$FONTS" "$OLD_VERSION"

# --- 1. the wizard on its working page ------------------------------------------------------------
fresh_game
HELD=$WINEPREFIX/drive_c/held.txt
kv_wine_start "$UPDATE" "$EXE"
WIZARD=$KV_PID
WINDOW=$(kv_wait_window "$TITLE" 60) || exit 1
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-0-0.png" "$COMPARE" 30
kv_wizard_button 1 0
kv_click "$WINDOW" "$KV_WIZARD_X" "$KV_WIZARD_Y"
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-2-0.png" "$COMPARE" 30
send_session wizard-session -after "$JOURNAL_PATH" -hold 'C:\held.txt' 'C:\release.txt' main query cancel query end
kv_key "$WINDOW" Return
deadline=$((SECONDS + 120))
until [ -e "$HELD" ]; do
    kv_running "$SESSION_PID" ||
        kv_fail "sendsession.exe ended without stopping the wizard: $(output wizard-session | tr '\n' '|')"
    [ "$SECONDS" -lt "$deadline" ] ||
        kv_fail "the wizard was not stopped at WM_ENDSESSION within 120 s: $(output wizard-session | tr '\n' '|')"
    sleep 0.1
done
kv_running "$WIZARD" || kv_fail "the wizard ended while it was stopped"
expect_restored "the wizard, when it had returned from WM_ENDSESSION"
: >"$WINEPREFIX/drive_c/release.txt"
kv_wait_exit 60 "$SESSION_PID"
[ "$KV_STATUS" -eq 0 ] || kv_fail "sendsession.exe ended with status $KV_STATUS: $(output wizard-session | tr '\n' '|')"
expect_answers wizard-session "query: answered 0" "cancel: answered 0" "query: answered 0" "end: answered 0"
KV_PID=$WIZARD
kv_wait_exit 30
[ "$KV_STATUS" -eq 0 ] || kv_fail "the wizard ended with status $KV_STATUS after WM_ENDSESSION, expected 0"
kv_window_gone "$WINDOW" 5 || kv_fail "the wizard ended but its window $WINDOW is still shown"
expect_restored "after the wizard ended"
rm -f "$HELD" "$WINEPREFIX/drive_c/release.txt"
kv_log "the wizard asked the session to wait, put the installation back before WM_ENDSESSION returned, ended with 0"

# --- 2. -silent's hidden window -------------------------------------------------------------------
fresh_game
rm -f "$WINEPREFIX/drive_c/kv.log"
send_session silent-session -after "$JOURNAL_PATH" kvupdate-session query cancel query end
start silent "$UPDATE" "$EXE" -silent -lang=ENG '-log=C:\kv.log'
SILENT=$KV_PID
kv_wait_exit 120 "$SILENT"
[ "$KV_STATUS" -eq 4 ] || {
    sed 's/^/    /' "$KV_ARTIFACTS/silent.out" "$KV_ARTIFACTS/silent.err" >&2
    kv_fail "the silent run ended with status $KV_STATUS after WM_ENDSESSION, expected 4"
}
kv_wait_exit 30 "$SESSION_PID"
[ "$KV_STATUS" -eq 1 ] || kv_fail "sendsession.exe ended with status $KV_STATUS: $(output silent-session | tr '\n' '|')"
expect_answers silent-session "query: answered 0" "cancel: answered 0" "query: answered 0" "end: no answer"
output silent >"$KV_TMP/silent.report"
expect_interrupted_report "$KV_TMP/silent.report"
[ -f "$WINEPREFIX/drive_c/kv.log" ] || kv_fail "the silent run wrote no C:\\kv.log"
tr -d '\r' <"$WINEPREFIX/drive_c/kv.log" >"$KV_ARTIFACTS/silent.log"
! grep -n -v -E '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ' "$KV_ARTIFACTS/silent.log" >&2 ||
    kv_fail "C:\\kv.log has lines without their time"
cut -d ' ' -f 2- "$KV_ARTIFACTS/silent.log" | diff "$KV_TMP/silent.report" - >&2 ||
    kv_fail "C:\\kv.log is not the report (- standard output, + log)"
expect_restored "after the silent run"
kv_log "the silent run asked the session to wait, ended with 4 at WM_ENDSESSION, the installation put back"

# --- 3. Ctrl+C passed on to the copy --------------------------------------------------------------
# Wine runs a process's Ctrl+C handlers when the process gets SIGINT, but only in a process that
# has a console: a windowed program started straight from a Unix shell has none, and goes on.
# Started by a console program (rawstart.exe), the first process gets that program's console
# from Wine; SIGINT to it alone is Ctrl+C for it alone.
fresh_game
# The line rawstart.exe gives CreateProcessW: the program by its Windows path (Z: is /).
printf '"Z:%s" -silent -lang=ENG' "${TESTKEYS_EXE//\//\\}" >"$KV_TMP/relaunch-line.txt"
# Marks this run's Wine processes, whose Unix environment is the Windows one they were given.
MARK=kv-session-$$-$RANDOM
KVUPDATE_TEST_RELAUNCH=1 KV_SESSION_MARK=$MARK \
    start relaunch "$UPDATE" "$KV_TMP/rawstart.exe" "$KV_TMP/relaunch-line.txt"
STARTER=$KV_PID
kv_wait_file "$GAME/kvupdate.kvjournal" 120
# The Unix processes of this run's kvupdate_testkeys.exe: "first" without the copy's marker on its
# line, "copy" with it.
FIRST=
COPY=
for proc in /proc/[0-9]*; do
    { tr '\0' '\n' <"$proc/environ"; } 2>/dev/null | grep -qxF "KV_SESSION_MARK=$MARK" || continue
    line=$({ tr '\0' ' ' <"$proc/cmdline"; } 2>/dev/null)
    case $line in
    *kvupdate_testkeys.exe*-kvelevated=*) COPY+=" ${proc#/proc/}" ;;
    *kvupdate_testkeys.exe*-silent*) FIRST+=" ${proc#/proc/}" ;;
    esac
done
FIRST=${FIRST# }
COPY=${COPY# }
[[ $FIRST =~ ^[0-9]+$ ]] && [[ $COPY =~ ^[0-9]+$ ]] ||
    kv_fail "relaunch: not one first process and one copy at work: first '$FIRST', copy '$COPY'"
left=$(find "$TEMP_DIR" -maxdepth 1 -name 'kvupdate-*' | head -n 3)
[ -n "$left" ] || kv_fail "relaunch: the copy is at work but there is no hand-back folder in $TEMP_DIR"
kv_log "relaunch: the first process (pid $FIRST) and its copy (pid $COPY) at work, hand-back folder $(basename "$left")"
kill -INT "$FIRST" || kv_fail "relaunch: cannot send SIGINT to the first process (pid $FIRST)"
kv_wait_exit 120 "$STARTER"
[ "$KV_STATUS" -eq 4 ] || {
    sed 's/^/    /' "$KV_ARTIFACTS/relaunch.out" "$KV_ARTIFACTS/relaunch.err" >&2
    kv_fail "relaunch: the first process ended with status $KV_STATUS after Ctrl+C, expected 4 (the copy's)"
}
# The copy has ended for Windows; its Unix process goes a moment later.
deadline=$((SECONDS + 10))
while kill -0 "$COPY" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] ||
        kv_fail "relaunch: the copy (pid $COPY) is still running 10 s after the first process ended"
    sleep 0.1
done
output relaunch >"$KV_TMP/relaunch.report"
expect_interrupted_report "$KV_TMP/relaunch.report"
expect_restored "after the relaunch"
left=$(find "$TEMP_DIR" -maxdepth 1 -name 'kvupdate-*' | head -n 3)
[ -z "$left" ] || kv_fail "relaunch: hand-back folders left behind: $left"
kv_log "relaunch: Ctrl+C to the first process stopped the copy, which put the installation back; status 4"

kv_log "all checks passed"
exit 0
