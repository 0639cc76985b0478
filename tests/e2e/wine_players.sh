#!/bin/bash
# The Windows program under Wine in three situations players meet, in one prefix and on one
# virtual display.
#
#   bash tests/e2e/wine_players.sh <kvupdate.exe> <fonts dir> <native kvupdate> <kvatlas> <kv_fbcompare>
#
# An installation at Version 3.72 (ENG) in the folder kvatlas draws on the location page,
# recorded as the game's 32-bit installer records it: in the registry's 32-bit view
# (HKLM\Software\Brightfold Ltd\Kickvale 99-00, Version and Location). An update folder with
# update.dat (packed by the native program), the readme files and the fonts. Wine runs in the
# C.UTF-8 locale (ANSI code page 1252) unless a case says otherwise. Every page the window
# shows is checked against kvatlas's picture of it.
# 1. Downloaded into a folder named in Cyrillic: the update folder's files and the program
#    in C:\Загрузки\kvupdate, whose name the ANSI code page cannot spell. Started there, the
#    program shows page 0, not the "Unable to open graphics" box; Escape ends it.
# 2. On a Russian system (ANSI code page 1251): the window's title after "Instalar en
#    español" is "Actualización Kickvale 99/00", read as UTF-8 from the X window, beside page
#    2 in Spanish; Escape ends it.
# 3. With the game still running: a second Windows program (holdfile.c) holds data\fra.lng
#    open, sharing it with nobody. "Install in English" and Return end on page 9, the files
#    could not be replaced, with every file of the installation and the registry's Version as
#    they were. Once the file is let go, "< Back" (page 8, the location), Return (Next, page
#    2) and Return (page 3, the update) end on page 4, "Update completed": the eighteen files
#    are the new ones, the 32-bit view's Version the new version, and the 64-bit view has no
#    key of the game's. Escape ends the program.
# Exit status 77 when Wine, Xvfb, xdotool, ImageMagick, mingw-w64, a Russian locale or an input
# is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init wine_players

EXE=$1
FONTS=$2
NATIVE=$3
ATLAS=$4
COMPARE=$5
if [ -z "$EXE" ] || [ -z "$FONTS" ] || [ -z "$NATIVE" ] || [ -z "$ATLAS" ] || [ -z "$COMPARE" ]; then
    echo "usage: $0 <kvupdate.exe> <fonts dir> <native kvupdate> <kvatlas> <kv_fbcompare>" >&2
    exit 2
fi
kv_require wine wineserver Xvfb xdotool xdpyinfo xwininfo xprop import cmp diff localedef x86_64-w64-mingw32-gcc
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build it with the win64 preset)"
for tool in "$NATIVE" "$ATLAS" "$COMPARE"; do
    [ -x "$tool" ] || kv_skip "no program at $tool (build the native preset)"
done
kv_require_fonts "$FONTS" win64
kv_absolute EXE NATIVE ATLAS COMPARE

KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
NLS_KEY='HKLM\System\CurrentControlSet\Control\Nls\CodePage'
LOCATION='c:\Program Files\Kickvale 99-00'
OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
TITLE='Kickvale 99/00 Update'
SPANISH_TITLE='Actualización Kickvale 99/00'

# Wine takes its ANSI code page from the Unix locale: 1252 for C.UTF-8, whatever this
# machine's own setting. The Russian locale is made from the system's locale sources into the
# work directory (LOCPATH), so that it need not be installed.
export LC_ALL=C.UTF-8
mkdir -p "$KV_TMP/locale"
localedef -i ru_RU -f UTF-8 "$KV_TMP/locale/ru_RU.UTF-8" >"$KV_ARTIFACTS/localedef.log" 2>&1 ||
    kv_skip "cannot make the ru_RU.UTF-8 locale (install the locales package; log: $KV_ARTIFACTS/localedef.log)"
kv_build_windows_tool holdfile -municode || kv_fail "cannot build holdfile.exe (log: $KV_ARTIFACTS/holdfile-build.log)"

# russian COMMAND... - run the command (a helper of lib.sh's too) with Wine in the Russian
# locale: ANSI code page 1251. Bash itself cannot load that locale (it reads no LOCPATH given
# to a command) and warns on the way in and out; only that warning is dropped, the command's
# own messages still reach stderr through descriptor 3.
russian() {
    { LOCPATH="$KV_TMP/locale" LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 "$@" 2>&3; } 3>&2 2>/dev/null
}

# title WINDOW - the window's title as the X window's _NET_WM_NAME (UTF-8) holds it.
title() {
    xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'
}

# no_64bit_key WHEN - the registry's 64-bit view has no key of the game's: reg query ends with
# status 1, not found (any other status is no answer).
no_64bit_key() {
    local status
    timeout 30 wine reg query "$KEY" /reg:64 >"$KV_ARTIFACTS/reg64.txt" 2>&1
    status=$?
    [ "$status" -eq 1 ] ||
        kv_fail "$1 the 64-bit view: reg query ended with status $status ($(tr -d '\r' <"$KV_ARTIFACTS/reg64.txt"))"
}

# --- the prefix, the installation and the update ----------------------------------------------
kv_start_xvfb
kv_make_prefix
GAME="$WINEPREFIX/drive_c/Program Files/Kickvale 99-00"
kv_wizard_game "$GAME"
UPDATE=$KV_TMP/update
kv_wizard_update "$UPDATE" "$FONTS" "$NATIVE"
timeout 30 wine reg add "$KEY" /v Version /t REG_SZ /d "$OLD_VERSION" /f /reg:32 >/dev/null 2>&1 &&
    timeout 30 wine reg add "$KEY" /v Location /t REG_SZ /d "$LOCATION" /f /reg:32 >/dev/null 2>&1 ||
    kv_fail "cannot write the installation key with wine reg add /reg:32"
[ "$(kv_wine_reg_value "$KEY" Version /reg:32)" = "$OLD_VERSION" ] ||
    kv_fail "the 32-bit view does not hold the old version: '$(kv_wine_reg_value "$KEY" Version /reg:32)'"
no_64bit_key "after wine reg add /reg:32"
kv_wizard_atlas "$ATLAS" "$FONTS" "$OLD_VERSION" 9

# --- 1. a download folder named in Cyrillic ---------------------------------------------------------
code_page=$(kv_wine_reg_value "$NLS_KEY" ACP)
[ "$code_page" = 1252 ] || kv_fail "Wine's ANSI code page in C.UTF-8 is '$code_page', not 1252"
DOWNLOADS='C:\Загрузки\kvupdate'
DOWNLOADS_DIR=$WINEPREFIX/drive_c/Загрузки/kvupdate
mkdir -p "$DOWNLOADS_DIR" && cp "$UPDATE"/* "$EXE" "$DOWNLOADS_DIR/" ||
    kv_fail "cannot fill $DOWNLOADS_DIR"
kv_wine_start "$DOWNLOADS_DIR" "$DOWNLOADS\\$(basename "$EXE")"
WINDOW=$(kv_wait_window "$TITLE" 60) || exit 1
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-0-0.png" "$COMPARE" 30
kv_close_with_key "$WINDOW" Escape 30
kv_log "started in $DOWNLOADS, the program showed page 0"

# --- 2. the Spanish title on a Russian system ---------------------------------------------------
code_page=$(russian kv_wine_reg_value "$NLS_KEY" ACP)
[ "$code_page" = 1251 ] || kv_fail "Wine's ANSI code page in ru_RU.UTF-8 is '$code_page', not 1251"
russian kv_wine_start "$UPDATE" "$EXE"
WINDOW=$(kv_wait_window "$TITLE" 60) || exit 1
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-0-0.png" "$COMPARE" 30
kv_wizard_button 1 1
kv_click "$WINDOW" "$KV_WIZARD_X" "$KV_WIZARD_Y"
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-2-1.png" "$COMPARE" 30
deadline=$((SECONDS + 5))
while [ "$(title "$WINDOW")" != "$SPANISH_TITLE" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.2; done
shown=$(title "$WINDOW")
[ "$shown" = "$SPANISH_TITLE" ] ||
    kv_fail "under code page 1251 the Spanish title reads '$shown' ($(printf '%s' "$shown" | od -An -tx1 | tr -s ' \n' ' '))"
kv_log "under code page 1251 the window's title reads '$shown'"
kv_close_with_key "$WINDOW" Escape 30

# --- 3. a game file held open by a running program ------------------------------------------------
cp -a "$GAME" "$KV_TMP/old-game" || kv_fail "cannot copy the installation"
HELD=$WINEPREFIX/drive_c/kv-held
RELEASE=$WINEPREFIX/drive_c/kv-release
kv_wine_start "$KV_TMP" "$KV_TMP/holdfile.exe" "$LOCATION\\data\\fra.lng" 'C:\kv-held' 'C:\kv-release'
HOLDER=$KV_PID
kv_wait_file "$HELD" 30
kv_log "holdfile.exe (pid $HOLDER) holds data\\fra.lng"

kv_wine_start "$UPDATE" "$EXE"
WINDOW=$(kv_wait_window "$TITLE" 60) || exit 1
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-0-0.png" "$COMPARE" 30
kv_wizard_button 1 0
kv_click "$WINDOW" "$KV_WIZARD_X" "$KV_WIZARD_Y"
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-2-0.png" "$COMPARE" 30
kv_key "$WINDOW" Return
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-9-0.png" "$COMPARE" 60
changed=$(diff -rq "$KV_TMP/old-game" "$GAME" 2>&1) ||
    kv_fail "the installation changed although a file was held: $changed"
version=$(kv_wine_reg_value "$KEY" Version /reg:32)
[ "$version" = "$OLD_VERSION" ] || kv_fail "with a file held the Version became '$version'"
kv_log "page 9 with every file and the Version as they were"

touch "$RELEASE"
kv_wait_exit 30 "$HOLDER"
[ "$KV_STATUS" -eq 0 ] || kv_fail "holdfile.exe ended with status $KV_STATUS"
kv_log "data\\fra.lng let go"
kv_wizard_button 2 8 9
kv_click "$WINDOW" "$KV_WIZARD_X" "$KV_WIZARD_Y"
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-8-0.png" "$COMPARE" 30
kv_key "$WINDOW" Return
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-2-0.png" "$COMPARE" 30
kv_key "$WINDOW" Return
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-4-0.png" "$COMPARE" 60
kv_wizard_check_game "$GAME"
version=$(kv_wine_reg_value "$KEY" Version /reg:32)
[ "$version" = "$NEW_VERSION" ] || kv_fail "the 32-bit view's Version is '$version', expected '$NEW_VERSION'"
no_64bit_key "after the update"
kv_log "the 32-bit view's Version is '$version'; the 64-bit view has no key of the game's"
kv_close_with_key "$WINDOW" Escape 30

kv_log "all checks passed"
exit 0
