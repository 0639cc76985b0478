#!/bin/bash
# The Linux program's command line as an administrator's script uses it: no display, no
# window, the report on standard output and the exit status.
#
#   bash tests/e2e/native_silent.sh <kvupdate>
#
# The wizard tests' fixture (wizard_common.sh) without fonts: an installation at Version 3.72
# (ENG) recorded in a registry store of the test's own (KVUPDATE_REGISTRY), and an update
# folder with update.dat and the readme files. Started in the update folder:
# 1. -verify on the whole package and on copies with the byte in the middle of one entry
#    changed: a line "NAME SIZE ok" or "NAME SIZE DIGEST MISMATCH" for each entry, then
#    "update.dat is whole" and that it is not signed (status 0) or "update.dat is damaged" (status 5); the package is
#    left as it was;
# 2. runs refused before anything is touched: the installation, the store and the update
#    folder stay byte for byte as they were and no file is reported replaced:
#       recorded Version 3.74 (ENG)     -silent -lang=FRA     status 10
#       an unknown language             -silent -lang=XYZ     status 2
#       a byte of fra.lng changed       -silent -lang=FRA     status 5
# 3. -silent -lang=FRA: status 0; standard output is the report (where the game was found,
#    each file replaced in package order, the version recorded, "update completed") and
#    standard error is empty; the eighteen files are the packed ones, the store's Version
#    holds the new version and its zero, Location is unchanged, and nothing is left beside
#    the package;
# 4. -silent "-location=<...>/my game" (one argument, with spaces): that folder is updated and
#    the report says where; the recorded installation and the whole store are as they were.
# 5. -silent with -log, standard output a pipe whose reader has gone (as when a script's
#    "| head -n 1" has had its line): the run is not ended half-way; it completes with status
#    0 and its log holds the whole report.
# A packing run with a source missing (status 5, the old package kept) is checked by
# native_pack.sh.
# Exit status 77 when the program is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init native_silent

EXE=$1
if [ -z "$EXE" ]; then
    echo "usage: $0 <kvupdate>" >&2
    exit 2
fi
kv_require cmp od dd diff
[ -x "$EXE" ] || kv_skip "no program at $EXE (build the native preset)"
kv_absolute EXE
# As on a server: nothing to open a window on.
unset DISPLAY WAYLAND_DISPLAY

OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'

GAME=$KV_TMP/game
kv_wizard_game "$GAME"
UPDATE=$KV_TMP/update
kv_wizard_update "$UPDATE" "" "$EXE"
export KVUPDATE_REGISTRY=$KV_TMP/registry
KEY="$KVUPDATE_REGISTRY/Software/Brightfold Ltd/Kickvale 99-00"

# record VERSION LOCATION - the store's Version and Location, each text with its zero.
record() {
    mkdir -p "$KEY" && printf '%s\0' "$1" >"$KEY/Version" && printf '%s\0' "$2" >"$KEY/Location" ||
        kv_fail "cannot write the registry store in $KVUPDATE_REGISTRY"
}

# run NAME DIR ARG... - the program started in DIR with the arguments and waited for
# (kv_run): its report in $KV_ARTIFACTS/NAME.out, its exit status in KV_STATUS.
run() {
    local name=$1 dir=$2
    shift 2
    kv_run "$name" "$dir" "$EXE" "$@"
}

# expect_report NAME FILE - the run NAME printed exactly FILE on standard output.
expect_report() {
    diff "$2" "$KV_ARTIFACTS/$1.out" >&2 || kv_fail "$1: the report differs from the expected one (- expected, + printed)"
}

# state DIR... - every file of the folders, the store's included, for comparing before and after.
# The store's lock file, which the first run that updates creates and every run locks, is no
# change of a run's.
state() {
    local dir
    for dir in "$@" "$KVUPDATE_REGISTRY"; do
        printf '== %s\n' "$dir"
        kv_wizard_listing "$dir" | grep -v ' \./kvupdate\.lock$'
    done
}

# --- 1. -verify --------------------------------------------------------------------------------
# verify_case ENTRY - -verify on the package with ENTRY's middle byte changed ("": whole).
verify_case() {
    local damaged=$1 dir=$UPDATE name=verify f want=0 verdict='update.dat is whole'
    if [ -n "$damaged" ]; then
        dir=$KV_TMP/damaged-$damaged
        name=verify-$damaged
        cp -r "$UPDATE" "$dir" || kv_fail "cannot copy the update folder"
        kv_wizard_damage "$dir/update.dat" "$damaged"
        want=5
        verdict='update.dat is damaged'
    fi
    cp "$dir/update.dat" "$KV_TMP/package-before"
    for f in "${KV_WIZARD_FILES[@]}"; do
        printf '%s %d %s\n' "$f" "$(stat -c %s "$KV_WIZARD_NEW/$f")" \
            "$([ "$f" = "$damaged" ] && echo 'DIGEST MISMATCH' || echo ok)"
    done >"$KV_TMP/$name.want"
    echo "$verdict" >>"$KV_TMP/$name.want"
    # A whole package's signature: this build has no keys and takes it unsigned.
    [ -n "$damaged" ] ||
        printf '%s\n' 'update.dat is not signed' 'this kvupdate was built without keys: it takes any whole package' \
            >>"$KV_TMP/$name.want"
    run "$name" "$dir" -verify
    kv_expect_status "$name" "$want"
    expect_report "$name" "$KV_TMP/$name.want"
    cmp -s "$KV_TMP/package-before" "$dir/update.dat" || kv_fail "$name: -verify changed update.dat"
}
# The first chunk of the large file, an entry in the middle, the last entry.
for entry in "" kv9900.exe fra.lng changes.txt; do
    verify_case "$entry"
done
kv_log "-verify: every entry's line and the verdict, whole and damaged"

# --- 2. refused runs ---------------------------------------------------------------------------
# refused NAME STATUS VERSION DIR ARG... - with VERSION recorded, the run in DIR ends with
# STATUS, having touched nothing and replaced nothing.
refused() {
    local name=$1 want=$2 version=$3 dir=$4
    shift 4
    record "$version" "$GAME"
    state "$GAME" "$dir" >"$KV_TMP/$name-before.txt"
    run "$name" "$dir" "$@"
    kv_expect_status "$name" "$want"
    state "$GAME" "$dir" >"$KV_TMP/$name-after.txt"
    diff "$KV_TMP/$name-before.txt" "$KV_TMP/$name-after.txt" >&2 ||
        kv_fail "$name: the refused run changed the installation, the store or the update folder"
    [ -s "$KV_ARTIFACTS/$name.out" ] || kv_fail "$name: the refused run reported nothing"
    ! grep -E '^(replaced|version recorded|update completed)' "$KV_ARTIFACTS/$name.out" >&2 ||
        kv_fail "$name: the refused run reported progress"
}
refused incompatible 10 'Version 3.74 (ENG)' "$UPDATE" -silent -lang=FRA
refused language 2 "$OLD_VERSION" "$UPDATE" -silent -lang=XYZ
refused damaged 5 "$OLD_VERSION" "$KV_TMP/damaged-fra.lng" -silent -lang=FRA
kv_log "the refused runs touched nothing"

# --- 3. the silent update ----------------------------------------------------------------------
record "$OLD_VERSION" "$GAME"
kv_wizard_listing "$UPDATE" >"$KV_TMP/update-before.txt"
run update "$UPDATE" -silent -lang=FRA
kv_expect_status update 0
{
    kv_wizard_report "$GAME" "$OLD_VERSION" /
    printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
} >"$KV_TMP/update.want"
expect_report update "$KV_TMP/update.want"
[ ! -s "$KV_ARTIFACTS/update.err" ] || kv_fail "update: standard error is not empty: $(head -n 5 "$KV_ARTIFACTS/update.err")"
kv_wizard_check_game "$GAME"
printf '%s\0' "$NEW_VERSION" | cmp -s - "$KEY/Version" ||
    kv_fail "the store's Version holds '$(tr '\0' '@' <"$KEY/Version")', expected '$NEW_VERSION' and a zero"
printf '%s\0' "$GAME" | cmp -s - "$KEY/Location" || kv_fail "the update changed the store's Location"
kv_wizard_listing "$UPDATE" | diff "$KV_TMP/update-before.txt" - >&2 ||
    kv_fail "the update left the update folder changed"
kv_log "the silent update: report, files, store"

# --- 4. another folder, named with spaces ------------------------------------------------------
OTHER="$KV_TMP/other place/my game"
kv_wizard_game "$OTHER"
record "$OLD_VERSION" "$GAME"
state "$GAME" >"$KV_TMP/location-before.txt"
run location "$UPDATE" -silent "-location=$OTHER"
kv_expect_status location 0
kv_wizard_report "$OTHER" "$OLD_VERSION" / >"$KV_TMP/location.want"
head -n "$(wc -l <"$KV_TMP/location.want")" "$KV_ARTIFACTS/location.out" | diff "$KV_TMP/location.want" - >&2 ||
    kv_fail "location: the report's lines up to the last file are not the expected ones (- expected, + printed)"
[ "$(tail -n 1 "$KV_ARTIFACTS/location.out")" = 'update completed' ] ||
    kv_fail "location: the report does not end with 'update completed'"
! grep '^version recorded' "$KV_ARTIFACTS/location.out" >&2 || kv_fail "location: the report says a version was recorded"
kv_wizard_check_game "$OTHER"
state "$GAME" | diff "$KV_TMP/location-before.txt" - >&2 ||
    kv_fail "location: the recorded installation or the store changed"
kv_log "-location: '$OTHER' updated, the record left alone"

# --- 5. nobody reads the report any more --------------------------------------------------------
# A pipe whose only reader is closed before the program starts: every line written to it fails.
GONE=$KV_TMP/gone-game
kv_wizard_game "$GONE"
record "$OLD_VERSION" "$GONE"
mkfifo "$KV_TMP/pipe" || kv_fail "cannot make a pipe"
exec 4<>"$KV_TMP/pipe" 5>"$KV_TMP/pipe" 4<&-
(cd "$UPDATE" && exec timeout -k 5 60 "$EXE" -silent "-log=$KV_TMP/gone.log") </dev/null >&5 2>"$KV_ARTIFACTS/gone.err"
KV_STATUS=$?
exec 5>&-
kv_log "gone: kvupdate -silent -log=... into a pipe nobody reads ended with status $KV_STATUS"
cut -d ' ' -f 2- "$KV_TMP/gone.log" >"$KV_ARTIFACTS/gone.out" 2>/dev/null
kv_expect_status gone 0
{
    kv_wizard_report "$GONE" "$OLD_VERSION" /
    printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
} >"$KV_TMP/gone.want"
expect_report gone "$KV_TMP/gone.want"
kv_wizard_check_game "$GONE"
kv_log "a report nobody reads: the update completed, the log holds it all"

kv_log "all checks passed"
exit 0
