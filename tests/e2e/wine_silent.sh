#!/bin/bash
# The Windows program's silent update under Wine, started as an administrator's script starts
# it: the Wine loader run directly and waited for, no display, standard output read from a
# file or a pipe, and a -log file.
#
#   bash tests/e2e/wine_silent.sh <kvupdate.exe> <fonts dir> <native kvupdate>
#
# The wizard tests' fixture (wizard_common.sh): an installation at C:\Games\KV9900 whose
# values, Version 3.72 (ENG) and Location, are written in the registry's 32-bit view, where
# the game's 32-bit installer leaves them; an update folder with update.dat (packed by the
# native program), the readme files and the fonts. Wine runs in a time zone 5:45 hours from
# UTC, so a log stamped with the local time shows.
# 1. In a copy of the update folder whose update.dat has the byte in the middle of fra.lng
#    changed, "-silent -lang=ENG -log=C:\damaged.log", its standard output read through a
#    pipe, ends with status 5 and reports no file replaced; the installation and both update
#    folders are byte for byte as before, the 32-bit view still holds Version 3.72 and the
#    Location, and the 64-bit view has no key of the game's vendor.
# 2. In the update folder, "-silent -lang=ENG -log=C:\kv.log", its standard output redirected
#    to a file, ends with status 0; standard output is the report: where the game was found,
#    each file replaced with its folder (data\euro.cfg), the version recorded, "update
#    completed".
# 3. Each run's log holds its report line for line, each line after its UTC time
#    "YYYY-MM-DDTHH:MM:SSZ " taken while the program ran.
# 4. The eighteen files are the packed ones and nothing else in the installation changed;
#    nothing is left beside the package; Version in the 32-bit view is the new version,
#    Location is unchanged, and the 64-bit view still has no key of the game's vendor.
# The program may be the win64 or the win32 build; kv_wine_for picks the loader, and skips
# (77) a 32-bit program on a machine that cannot run one.
# Exit status 77 when Wine or an input is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init wine_silent

EXE=$1
FONTS=$2
NATIVE=$3
if [ -z "$EXE" ] || [ -z "$FONTS" ] || [ -z "$NATIVE" ]; then
    echo "usage: $0 <kvupdate.exe> <fonts dir> <native kvupdate>" >&2
    exit 2
fi
kv_require wine wineserver cmp od dd diff date
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build the win64 or win32 preset)"
[ -x "$NATIVE" ] || kv_skip "no program at $NATIVE (build the native preset)"
kv_require_fonts "$FONTS" "win64 or win32"
kv_absolute EXE NATIVE
kv_wine_for "$EXE"
# A script's run has no window: no display at all.
unset DISPLAY WAYLAND_DISPLAY
# Local time 5:45 hours ahead of UTC the whole year (Nepal's), written as a POSIX rule, which
# Wine's own clock and the Windows C library read alike; a zone name such as Asia/Kathmandu
# means nothing to the C library, which would then keep UTC as its local time.
export TZ=NPT-5:45

OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
LOCATION='C:\Games\KV9900'

# silent NAME DIR LOG RUN - "kvupdate.exe -silent -lang=ENG -log=C:\LOG" started in DIR and
# waited for by RUN (kv_run or kv_run_piped); then its log, copied to the artifacts, must hold
# the report it printed, each line after its UTC time within the run's seconds.
silent() {
    local name=$1 dir=$2 log=$3 run=$4 start end stamp seconds
    rm -f "$WINEPREFIX/drive_c/$log"
    start=$(date -u +%s)
    "$run" "$name" "$dir" "$KV_WINE" "$EXE" -silent -lang=ENG "-log=C:\\$log"
    end=$(date -u +%s)
    [ -f "$WINEPREFIX/drive_c/$log" ] || kv_fail "$name: no log C:\\$log"
    tr -d '\r' <"$WINEPREFIX/drive_c/$log" >"$KV_ARTIFACTS/$name.log"
    tr -d '\r' <"$KV_ARTIFACTS/$name.out" >"$KV_TMP/$name.report"
    [ -s "$KV_TMP/$name.report" ] || kv_fail "$name: nothing reported on standard output (log: $KV_ARTIFACTS/$name.log)"
    ! grep -n -v -E '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ' "$KV_ARTIFACTS/$name.log" >&2 ||
        kv_fail "$name: log lines without their time"
    cut -d ' ' -f 2- "$KV_ARTIFACTS/$name.log" | diff "$KV_TMP/$name.report" - >&2 ||
        kv_fail "$name: the log is not the report (- standard output, + log)"
    while read -r stamp _; do
        seconds=$(date -u -d "$stamp" +%s) || kv_fail "$name: the log's time '$stamp' is no time"
        [ "$seconds" -ge $((start - 1)) ] && [ "$seconds" -le $((end + 1)) ] ||
            kv_fail "$name: the log's time $stamp is not the UTC time of the run" \
                "($(date -u -d "@$start" +%FT%TZ) to $(date -u -d "@$end" +%FT%TZ))"
    done <"$KV_ARTIFACTS/$name.log"
    kv_log "$name: C:\\$log holds the report, each line with the UTC time"
}

# --- the prefix, the installation and the update ----------------------------------------------
kv_make_prefix
GAME=$WINEPREFIX/drive_c/Games/KV9900
kv_wizard_game "$GAME"
UPDATE=$KV_TMP/update
kv_wizard_update "$UPDATE" "$FONTS" "$NATIVE"
DAMAGED=$KV_TMP/damaged
cp -r "$UPDATE" "$DAMAGED" || kv_fail "cannot copy the update folder"
kv_wizard_damage "$DAMAGED/update.dat" fra.lng
kv_wine_reg_set "$KEY" Version "$OLD_VERSION" /reg:32
kv_wine_reg_set "$KEY" Location "$LOCATION" /reg:32
kv_wizard_check_record "before the runs" "$OLD_VERSION" "$LOCATION"
kv_wizard_listing "$UPDATE" >"$KV_TMP/update-before.txt"
for dir in "$GAME" "$UPDATE" "$DAMAGED"; do kv_wizard_listing "$dir"; done >"$KV_TMP/before.txt"

# --- 1. the damaged package ----------------------------------------------------------------------
silent damaged "$DAMAGED" damaged.log kv_run_piped
kv_expect_status damaged 5
! grep -E '^(replaced|version recorded|update completed)' "$KV_TMP/damaged.report" >&2 ||
    kv_fail "damaged: the refused run reported progress"
for dir in "$GAME" "$UPDATE" "$DAMAGED"; do kv_wizard_listing "$dir"; done | diff "$KV_TMP/before.txt" - >&2 ||
    kv_fail "damaged: the refused run changed the installation or an update folder"
kv_wizard_check_record "after the damaged package" "$OLD_VERSION" "$LOCATION"

# --- 2., 3. the update, its report and its log ----------------------------------------------------
silent update "$UPDATE" kv.log kv_run
kv_expect_status update 0
{
    kv_wizard_report "$LOCATION" "$OLD_VERSION" "\\"
    printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
} | diff - "$KV_TMP/update.report" >&2 || kv_fail "update: the report differs from the expected one (- expected, + printed)"

# --- 4. the installation and the registry --------------------------------------------------------
kv_wizard_check_game "$GAME"
kv_wizard_listing "$UPDATE" | diff "$KV_TMP/update-before.txt" - >&2 ||
    kv_fail "update: the update folder changed (something left beside the package?)"
kv_wizard_check_record "after the update" "$NEW_VERSION" "$LOCATION"

kv_log "all checks passed"
exit 0
