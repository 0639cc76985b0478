#!/bin/bash
# The Windows program's update run under Wine, driven as a player drives it, in one of five
# cases: the typical update, the same through the relaunch for administrator rights, and the
# three runs it must refuse before touching anything.
#
#   bash tests/e2e/wine_wizard.sh <case> <kvupdate.exe> <fonts dir> <native kvupdate> <kvatlas> <kv_fbcompare>
#
#   case          installed version      update.dat          Return on page 2 leads to
#   update        Version 3.72 (ENG)     whole               page 4, "Update completed"
#   relaunch      Version 3.72 (ENG)     whole, signed       page 4, in the copy started for
#                                        with maker_a        administrator rights
#   damaged       Version 3.72 (ENG)     one byte short      page 5, the package is missing
#   flipped       Version 3.72 (ENG)     a byte of a file's  page 5: only the digests show it
#                                        data flipped
#   incompatible  Version 3.74 (ENG)     whole               page 10, the version does not fit
#
# relaunch takes the tests' program (kvupdate_testkeys.exe) with KVUPDATE_TEST_RELAUNCH set:
# the process started counts as one without rights and starts its copy (with "open", Wine's
# stand-in for "runas"); the window is the copy's, the readme the copy hands back is opened by
# the first process once the copy has ended, and the first process ends with the copy's status.
# The installation is on the prefix's C: drive; its values (Version, Location) are written
# as the game's 32-bit installer left them on 64-bit Windows: in the registry's 32-bit view,
# HKLM\Software\Brightfold Ltd\Kickvale 99-00 as a 32-bit program sees it (in the 64-bit
# registry under Software\Wow6432Node). The update folder holds update.dat (packed by the
# native program), the readme files and the fonts. The program is started in the update
# folder, and then:
# 1. its window "Kickvale 99/00 Update" shows page 0 as kvatlas draws it;
# 2. a click on "Install in English" (where kvatlas's layout puts it) shows page 2 with the
#    installed version read from the registry;
# 3. Return starts the run, which ends on the case's page;
# 4. update: Return (Finish) opens the installation's readme.txt with the shell and ends the
#    program with status 0 (a fresh prefix has no program for .txt files; the test gives
#    them one that copies the file it is given to C:\opened.txt, so what was opened can be
#    checked). The refusals: a click on the page's Exit ends the program with status 0 and
#    opens nothing;
# 5. update: the eighteen files of the installation are the packed ones, nothing else
#    changed, no temporary file is left, and Version in the 32-bit view holds the new
#    version. The refusals: the installation and the update folder are exactly as before
#    and Version holds the old one. In every case Location is unchanged and the 64-bit view
#    has no key of the game's (no HKLM\Software\Brightfold Ltd there).
# The program may be the win64 or the win32 build; kv_wine_for picks the loader, and skips
# (77) a 32-bit program on a machine that cannot run one.
# Exit status 77 when Wine, Xvfb, xdotool, ImageMagick or an input is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

CASE=$1
kv_init "wine_wizard_$CASE"

EXE=$2
FONTS=$3
NATIVE=$4
ATLAS=$5
COMPARE=$6
if [ -z "$EXE" ] || [ -z "$FONTS" ] || [ -z "$NATIVE" ] || [ -z "$ATLAS" ] || [ -z "$COMPARE" ]; then
    echo "usage: $0 update|relaunch|damaged|flipped|incompatible <kvupdate.exe> <fonts dir> <native kvupdate> <kvatlas> <kv_fbcompare>" >&2
    exit 2
fi
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
case $CASE in
update | relaunch) OLD_VERSION='Version 3.72 (ENG)' END_PAGE=4 ;;
damaged | flipped) OLD_VERSION='Version 3.72 (ENG)' END_PAGE=5 ;;
incompatible) OLD_VERSION='Version 3.74 (ENG)' END_PAGE=10 ;;
*)
    echo "$0: unknown case '$CASE' (update, relaunch, damaged, flipped or incompatible)" >&2
    exit 2
    ;;
esac
kv_require wine wineserver Xvfb xdotool xdpyinfo xwininfo import cmp
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build the win64 or win32 preset)"
for tool in "$NATIVE" "$ATLAS" "$COMPARE"; do
    [ -x "$tool" ] || kv_skip "no program at $tool (build the native preset)"
done
kv_require_fonts "$FONTS" "win64 or win32"
kv_absolute EXE NATIVE ATLAS COMPARE
kv_wine_for "$EXE"

KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
VENDOR_64='HKLM\Software\Brightfold Ltd'
WOW_KEY='HKLM\Software\Wow6432Node\Brightfold Ltd\Kickvale 99-00'
LOCATION='C:\Games\KV9900'
TITLE='Kickvale 99/00 Update'
KIND_EXIT=3

# reg ARG... - Wine's reg.exe (the 64-bit one, whatever the program under test) in our prefix.
reg() {
    timeout 30 "$KV_WINE64" reg "$@"
}

# reg_value NAME KEY VIEW - the REG_SZ value NAME of KEY in VIEW (/reg:32 or /reg:64) as reg
# query shows it; empty when there is none.
reg_value() {
    reg query "$2" /v "$1" "$3" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *\\(.*\\)\$/\\1/p"
}

# check_registry WHEN VERSION - Version and Location in the 32-bit view are VERSION and the
# installation's folder, and the 64-bit view has no key of the game's vendor.
check_registry() {
    local when=$1 want=$2 got status
    got=$(reg_value Version "$KEY" /reg:32)
    [ "$got" = "$want" ] || kv_fail "$when: Version in the 32-bit view is '$got', expected '$want'"
    got=$(reg_value Location "$KEY" /reg:32)
    [ "$got" = "$LOCATION" ] || kv_fail "$when: Location in the 32-bit view is '$got', expected '$LOCATION'"
    reg query "$VENDOR_64" /reg:64 >"$KV_ARTIFACTS/reg64.txt" 2>&1
    status=$?
    [ "$status" -ne 124 ] || kv_fail "$when: reg query of the 64-bit view did not answer within 30 s"
    [ "$status" -ne 0 ] ||
        kv_fail "$when: the 64-bit view has $VENDOR_64: $(tr -d '\r' <"$KV_ARTIFACTS/reg64.txt" | head -n 8)"
    kv_log "$when: Version '$want' and Location in the 32-bit view, nothing in the 64-bit view"
}

# --- the prefix, the installation and the update ----------------------------------------------
kv_start_xvfb
kv_make_prefix
GAME=$WINEPREFIX/drive_c/Games/KV9900
kv_wizard_game "$GAME"
UPDATE=$KV_TMP/update
kv_wizard_update "$UPDATE" "$FONTS" "$NATIVE"
if [ "$CASE" = relaunch ]; then
    # The tests' program takes only packages signed with the test makers' keys.
    KEYS=$(cd "$(dirname "$0")/../keys" && pwd)
    (cd "$KV_WIZARD_NEW" && "$NATIVE" -pack "-sign=$KEYS/maker_a.pem") >"$KV_ARTIFACTS/pack.log" 2>&1 &&
        mv "$KV_WIZARD_NEW/update.dat" "$UPDATE/update.dat" || kv_fail "cannot pack and sign the update (log: $KV_ARTIFACTS/pack.log)"
    export KVUPDATE_TEST_RELAUNCH=1
fi
if [ "$CASE" = damaged ]; then
    # The last file loses its last byte: every entry but one is whole, so only a check of the
    # whole package before the first file is replaced keeps the installation as it was.
    truncate -s -1 "$UPDATE/update.dat" || kv_fail "cannot shorten update.dat"
fi
if [ "$CASE" = flipped ]; then
    # Every bit of one byte in the middle of kv9900.exe's data: every size stays right, and
    # only the digests, checked with Windows' own SHA-256, tell the package is damaged.
    at=$((72 + 45000))
    byte=$(od -An -tu1 -j "$at" -N1 "$UPDATE/update.dat" | tr -d ' ')
    printf '%b' "\\0$(printf '%03o' $((byte ^ 255)))" |
        dd of="$UPDATE/update.dat" bs=1 seek="$at" conv=notrunc status=none || kv_fail "cannot flip a byte of update.dat"
fi
reg add "$KEY" /v Version /t REG_SZ /d "$OLD_VERSION" /f /reg:32 >/dev/null 2>&1 &&
    reg add "$KEY" /v Location /t REG_SZ /d "$LOCATION" /f /reg:32 >/dev/null 2>&1 ||
    kv_fail "cannot write the installation key with wine reg add /reg:32"
# Where a 32-bit installer's values are in the 64-bit registry.
[ "$(reg_value Version "$WOW_KEY" /reg:64)" = "$OLD_VERSION" ] ||
    kv_fail "wine reg add /reg:32 did not write $WOW_KEY in the 64-bit view"
check_registry "before the run" "$OLD_VERSION"
# "Open" for a .txt file: copy it to C:\opened.txt.
reg add 'HKCR\.txt' /ve /d kvtest.txtfile /f >/dev/null 2>&1 &&
    reg add 'HKCR\kvtest.txtfile\shell\open\command' /ve \
        /d 'C:\windows\system32\cmd.exe /c copy "%1" C:\opened.txt' /f >/dev/null 2>&1 ||
    kv_fail "cannot register the .txt file type with wine reg add"
OPENED=$WINEPREFIX/drive_c/opened.txt
if [ "$END_PAGE" = 4 ]; then
    kv_wizard_atlas "$ATLAS" "$FONTS" "$OLD_VERSION"
else
    kv_wizard_atlas "$ATLAS" "$FONTS" "$OLD_VERSION" "$END_PAGE"
fi
kv_wizard_listing "$GAME" >"$KV_TMP/game-before.txt"
kv_wizard_listing "$UPDATE" >"$KV_TMP/update-before.txt"

# --- 1. page 0 -------------------------------------------------------------------------------
kv_wine_start "$UPDATE" "$EXE"
WINDOW=$(kv_wait_window "$TITLE" 60) || exit 1
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-0-0.png" "$COMPARE" 30

# --- 2. "Install in English": page 2 -----------------------------------------------------------
kv_wizard_button 1 0
kv_click "$WINDOW" "$KV_WIZARD_X" "$KV_WIZARD_Y"
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-2-0.png" "$COMPARE" 30

# --- 3. Return: the run, to the case's page ----------------------------------------------------
kv_key "$WINDOW" Return
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-$END_PAGE-0.png" "$COMPARE" 60

# --- 4. leaving: Finish, or Exit -------------------------------------------------------------
if [ "$END_PAGE" = 4 ]; then
    kv_close_with_key "$WINDOW" Return 30
    # The shell runs the .txt program on its own; it may finish after the wizard has ended.
    deadline=$((SECONDS + 30))
    while [ ! -s "$OPENED" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
    [ -s "$OPENED" ] || kv_fail "Finish opened no .txt file within 30 s"
    cmp -s "$OPENED" "$KV_TMP/old-readme.txt" ||
        kv_fail "Finish opened a file that is not the installation's readme.txt (copy: $OPENED)"
    kv_log "Finish opened the installation's readme.txt"
else
    kv_wizard_button "$KIND_EXIT" 0 "$END_PAGE"
    kv_click "$WINDOW" "$KV_WIZARD_X" "$KV_WIZARD_Y"
    kv_wait_exit 30
    [ "$KV_STATUS" -eq 0 ] || kv_fail "after Exit the program ended with status $KV_STATUS, expected 0"
    kv_window_gone "$WINDOW" 5 || kv_fail "the program ended but its window $WINDOW is still shown"
    # Anything the shell was asked to open would have been started by now.
    sleep 2
    [ ! -e "$OPENED" ] || kv_fail "Exit on page $END_PAGE opened a file with the shell"
fi

# --- 5. the installation and the registry ------------------------------------------------------
if [ "$END_PAGE" = 4 ]; then
    kv_wizard_check_game "$GAME"
    check_registry "after the update" "$NEW_VERSION"
else
    kv_wizard_listing "$GAME" >"$KV_TMP/game-after.txt"
    diff "$KV_TMP/game-before.txt" "$KV_TMP/game-after.txt" >&2 ||
        kv_fail "the refused run changed the installation"
    kv_wizard_listing "$UPDATE" >"$KV_TMP/update-after.txt"
    diff "$KV_TMP/update-before.txt" "$KV_TMP/update-after.txt" >&2 ||
        kv_fail "the refused run changed the update folder"
    kv_log "the installation and the update folder are as they were"
    check_registry "after the refused run" "$OLD_VERSION"
fi

kv_log "all checks passed"
exit 0
