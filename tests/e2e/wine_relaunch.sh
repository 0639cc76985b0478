#!/bin/bash
# The relaunch for administrator rights under Wine, with the tests' Windows program (built with
# the test makers' keys and two stand-ins: KVUPDATE_TEST_RELAUNCH makes a process without the
# copy's marker count as one without rights and start its copy with the "open" verb instead of
# "runas", since Wine runs every process with full rights; KVUPDATE_TEST_CLOCK sets the clock).
#
#   bash tests/e2e/wine_relaunch.sh <kvupdate_testkeys.exe> <fonts dir> <native kvupdate> [keys dir]
#
# The fixture is the wizard tests' installation (wizard_common.sh), here at C:\Games\KV 99 (a
# folder with a space), its Version 3.72 (ENG) and Location in the registry's 32-bit view, and
# an update folder whose package the native maker signed with maker_a.
# 1. The copy's line: argvcheck.exe builds it as the program does, over a table of arguments
#    (seventy words; Cyrillic, Greek and Chinese; a path with spaces and a trailing backslash;
#    one ending in a backslash; embedded quotes; empty), and Windows' CommandLineToArgvW gives
#    back the marker first and every argument exactly.
# 2. Copies started by hand with a marker whose file is not the one made for them change
#    nothing and end with status 3, the report saying why: a link put at the hand-back file's
#    name (to C:\victim.txt, which is left as it was), a file that is not there (and is not
#    made), and a marker without the file's identity.
# 3. The relaunch end to end: "-silent -lang=ENG -log=C:\logs dir\kv.log -location=C:\Games\KV 99\"
#    followed by words in Cyrillic, Greek and Chinese, embedded quotes and seventy words, the
#    clock at 2040-02-29 13:14:15: the first process starts the copy, which finds the game by
#    the -location it was given, its trailing backslash and all, updates it (status 0, passed
#    on) and records the new version, the folder being the recorded one; its report reaches the
#    first process's standard output and log, each log line stamped 2040-02-29T13:14:15Z (a time
#    after 2038, in the 32-bit build too); the new version is recorded; no hand-back folder is
#    left in the temporary folder.
# The program may be the win64 or the win32 build; kv_wine_for picks the loader, and skips (77)
# a 32-bit program on a machine that cannot run one. Exit status 77 when Wine, openssl, the
# mingw-w64 compilers or an input is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init wine_relaunch

EXE=$1
FONTS=$2
NATIVE=$3
KEYS=${4:-$(dirname "$0")/../keys}
if [ -z "$EXE" ] || [ -z "$FONTS" ] || [ -z "$NATIVE" ]; then
    echo "usage: $0 <kvupdate_testkeys.exe> <fonts dir> <native kvupdate> [keys dir]" >&2
    exit 2
fi
kv_require wine wineserver openssl od cmp diff x86_64-w64-mingw32-g++ x86_64-w64-mingw32-gcc
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build the win64 or win32 preset)"
[ -x "$NATIVE" ] || kv_skip "no program at $NATIVE (build the native preset)"
kv_require_fonts "$FONTS" "win64 or win32"
[ -f "$KEYS/maker_a.pem" ] || kv_skip "no maker_a.pem in $KEYS"
KEYS=$(cd "$KEYS" && pwd)
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
kv_absolute EXE NATIVE
kv_wine_for "$EXE"
unset DISPLAY WAYLAND_DISPLAY

OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
LOCATION='C:\Games\KV 99'
CLOCK='2040-02-29 13:14:15'
STAMP='2040-02-29T13:14:15Z'

kv_build_windows_tool fileid -municode || kv_fail "cannot build fileid.exe (log: $KV_ARTIFACTS/fileid-build.log)"
x86_64-w64-mingw32-g++ -O1 -municode -I "$SOURCE/src" -o "$KV_TMP/argvcheck.exe" "$SOURCE/tests/e2e/argvcheck.cpp" \
    >"$KV_ARTIFACTS/argvcheck-build.log" 2>&1 || kv_fail "cannot build argvcheck.exe (log: $KV_ARTIFACTS/argvcheck-build.log)"

# report NAME - the run's standard output without carriage returns.
report() {
    tr -d '\r' <"$KV_ARTIFACTS/$1.out" >"$KV_TMP/$1.report"
}

# --- the prefix, the installation and the signed package -----------------------------------------
kv_make_prefix
GAME="$WINEPREFIX/drive_c/Games/KV 99"
kv_wizard_game "$GAME"
UPDATE=$KV_TMP/update
kv_wizard_update "$UPDATE" "$FONTS" "$NATIVE"
kv_run pack "$KV_WIZARD_NEW" "$NATIVE" -pack "-sign=$KEYS/maker_a.pem"
kv_expect_status pack 0
mv "$KV_WIZARD_NEW/update.dat" "$UPDATE/update.dat" || kv_fail "-pack -sign left no update.dat"
kv_wine_reg_set "$KEY" Version "$OLD_VERSION" /reg:32
kv_wine_reg_set "$KEY" Location "$LOCATION" /reg:32
mkdir -p "$WINEPREFIX/drive_c/logs dir" || kv_fail "cannot make C:\\logs dir"
printf 'a file the copy must never write\r\n' >"$WINEPREFIX/drive_c/victim.txt"

# Words the code page cannot spell, and quotes.
WORDS=('Привет' 'Καλημέρα' '你好' 'say "hi"' 'a"b')
for i in $(seq 70); do WORDS+=("w$i"); done

# --- 1. the copy's line comes back exactly ------------------------------------------------------
ROWS=(
    "seventy words|${WORDS[*]:5}"
    "Cyrillic, Greek, Chinese|Привет|Καλημέρα|你好 路径"
    "a path with spaces and a trailing backslash|C:\\Program Files\\Kick Vale\\|-silent"
    "a path ending in a backslash, then a quote|C:\\Games\\|\"|x\\\\\"y"
    "embedded quotes|say \"hi\"|a\"b|\"\"|-log=C:\\my \"logs\"\\kv.log"
    "empty and white space|||tab	here|two  spaces"
)
for row in "${ROWS[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    name=${fields[0]}
    if [ "$name" = "seventy words" ]; then
        # shellcheck disable=SC2206 # seventy separate words
        args=(${fields[1]})
    else
        args=("${fields[@]:1}")
    fi
    kv_run "argvcheck" "$KV_TMP" "$KV_WINE64" "$KV_TMP/argvcheck.exe" "${args[@]}"
    [ "$KV_STATUS" -eq 0 ] || {
        sed 's/^/    /' "$KV_ARTIFACTS/argvcheck.out" "$KV_ARTIFACTS/argvcheck.err" >&2
        kv_fail "the copy's line for '$name' does not split back into its ${#args[@]} arguments"
    }
    kv_log "the copy's line for '$name' (${#args[@]} arguments) splits back exactly"
done

# --- 2. a copy whose hand-back file is not the one made for it changes nothing --------------------
entries() {
    kv_wizard_entries_of "$GAME" "$WINEPREFIX/drive_c/hb" "$UPDATE"
    cksum <"$WINEPREFIX/drive_c/victim.txt"
}
mkdir -p "$WINEPREFIX/drive_c/hb" || kv_fail "cannot make C:\\hb"
: >"$WINEPREFIX/drive_c/hb/report.txt"
kv_run fileid "$KV_TMP" "$KV_WINE64" "$KV_TMP/fileid.exe" 'C:\hb\report.txt'
kv_expect_status fileid 0
ID=$(tr -d '\r\n' <"$KV_ARTIFACTS/fileid.out")
[[ $ID =~ ^[0-9a-f]{8}-[0-9a-f]{16}$ ]] || kv_fail "fileid.exe printed '$ID'"
# The file made for the copy, then a link to another file put at its name.
rm "$WINEPREFIX/drive_c/hb/report.txt"
ln -s ../victim.txt "$WINEPREFIX/drive_c/hb/report.txt"
entries >"$KV_TMP/before.txt"
NOT_ITS_FILE='kvupdate was started as the copy with administrator rights, but the file it reports through is not the one made for it: nothing was changed'
MARKERS=(
    "a link at the hand-back file's name|-kvelevated=$ID:C:\\hb\\report.txt"
    "a hand-back file that is not there|-kvelevated=$ID:C:\\hb\\missing.txt"
    "a marker without the file's identity|-kvelevated=C:\\hb\\report.txt"
)
for row in "${MARKERS[@]}"; do
    IFS='|' read -r name marker <<<"$row"
    kv_run by-hand "$UPDATE" "$KV_WINE" "$EXE" "$marker" -silent -lang=ENG
    kv_expect_status by-hand 3
    report by-hand
    grep -Fxq -- "$NOT_ITS_FILE" "$KV_TMP/by-hand.report" ||
        kv_fail "$name: the report does not say why: $(tr '\n' '|' <"$KV_TMP/by-hand.report")"
    entries | diff "$KV_TMP/before.txt" - >&2 || kv_fail "$name: something changed (- before, + after)"
    kv_log "$name: status 3, nothing changed, nothing written through the link, nothing made"
done
kv_wizard_check_record "after the copies started by hand" "$OLD_VERSION" "$LOCATION"

# --- 3. the relaunch end to end ----------------------------------------------------------------------
TEMP_DIR=$(find "$WINEPREFIX/drive_c/users" -maxdepth 4 -type d -name Temp | head -n 1)
[ -n "$TEMP_DIR" ] || kv_fail "no temporary folder in the prefix"
(
    export KVUPDATE_TEST_RELAUNCH=1 KVUPDATE_TEST_CLOCK="$CLOCK"
    kv_run relaunch "$UPDATE" "$KV_WINE" "$EXE" -silent -lang=ENG '-log=C:\logs dir\kv.log' "-location=$LOCATION\\" \
        "${WORDS[@]}"
    echo "$KV_STATUS" >"$KV_TMP/relaunch.status"
)
KV_STATUS=$(cat "$KV_TMP/relaunch.status")
kv_expect_status relaunch 0
report relaunch
{
    kv_wizard_report "$LOCATION\\" "$OLD_VERSION" "\\"
    printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
} >"$KV_TMP/expected.report"
diff "$KV_TMP/expected.report" "$KV_TMP/relaunch.report" >&2 ||
    kv_fail "relaunch: the first process's report differs (- expected, + printed)"
tr -d '\r' <"$WINEPREFIX/drive_c/logs dir/kv.log" >"$KV_ARTIFACTS/relaunch.log"
sed "s/^/$STAMP /" "$KV_TMP/expected.report" | diff - "$KV_ARTIFACTS/relaunch.log" >&2 ||
    kv_fail "relaunch: the log is not the report with the copy's time $STAMP on each line (- expected, + log)"
kv_wizard_check_game "$GAME"
kv_wizard_check_record "after the relaunch" "$NEW_VERSION" "$LOCATION"
left=$(find "$TEMP_DIR" -maxdepth 1 -name 'kvupdate-*' | head -n 3)
[ -z "$left" ] || kv_fail "relaunch: hand-back folders left behind: $left"
cmp -s <(printf 'a file the copy must never write\r\n') "$WINEPREFIX/drive_c/victim.txt" || kv_fail "C:\\victim.txt changed"
kv_log "relaunch: status 0 from the copy, its report and log passed on with its time $STAMP, the update in, nothing left"

kv_log "all checks passed"
exit 0
