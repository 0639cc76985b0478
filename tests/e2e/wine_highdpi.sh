#!/bin/bash
# The Windows program under Wine on a screen of 200% (192 DPI), and its installation record
# written with a variable in its Location, in one prefix on one large virtual display.
#
#   bash tests/e2e/wine_highdpi.sh <kvupdate.exe> <fonts dir> <native kvupdate> <kvatlas> <kv_fbcompare>
#
# Wine takes the system's DPI from LogPixels (REG_DWORD): HKCU\Control Panel\Desktop, the
# user's setting, where there is one (a fresh prefix has none), else HKEY_CURRENT_CONFIG\
# Software\Fonts (96). Every process reads it when it starts, and Wine 8 gives every program
# that DPI whatever its manifest says (one without a manifest is per-monitor aware too) and
# stretches no window, so the window's size is the program's own work. The test sets the
# user's value. dpiprobe.c, a second Windows program in the same prefix, reports what
# Windows tells a per-monitor aware program (system DPI, work area, and the frame
# AdjustWindowRectExForDpi puts around a client area at a DPI), from which the test works out
# where the window must be. The display is 2560x1600, so that a client area of 1280x960 and
# its frame fit the work area.
#
# An installation at Version 3.72 (ENG) in C:\Games\KV9900, its Location written as the
# REG_EXPAND_SZ "%SystemDrive%\Games\KV9900" in the registry's 32-bit view; an update folder
# with update.dat (packed by the native program), the readme files and the fonts.
# 1. At 192 DPI the window's client area is 1280x960, centred in the work area with the frame
#    the DPI gives it, and shows kvatlas's page 0 with each pixel a 2x2 square of its colour
#    (ImageMagick's -sample 200%, which copies pixels and mixes none).
# 2. Clicks map back to the frame buffer by halving, rounded down: on each side of "Install in
#    English", a click on the screen pixel nearest its inside that still halves onto its edge
#    does nothing (a button takes a click strictly inside its edges); one on the first screen
#    pixel that halves onto its inside, at the top left, shows page 2, doubled, at the same
#    size and place.
# 3. Page 2 shows the installation found with its version: the program expanded the Location,
#    since "%SystemDrive%\..." as it stands names no folder. A click at twice the place of
#    Exit ends the program with status 0, the record as it was (Location still the
#    REG_EXPAND_SZ with the variable).
# 4. Back at 96 DPI (LogPixels 96, the prefix's processes ended so that the next ones read it)
#    the client area is 640x480 where the program places it at 1x, showing page 0 as drawn;
#    Exit ends it.
# The program may be the win64 or the win32 build; kv_wine_for picks the loader, and skips
# (77) a 32-bit program on a machine that cannot run one.
# Exit status 77 when Wine, Xvfb, xdotool, ImageMagick, mingw-w64 or an input is missing
# (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init wine_highdpi

EXE=$1
FONTS=$2
NATIVE=$3
ATLAS=$4
COMPARE=$5
if [ -z "$EXE" ] || [ -z "$FONTS" ] || [ -z "$NATIVE" ] || [ -z "$ATLAS" ] || [ -z "$COMPARE" ]; then
    echo "usage: $0 <kvupdate.exe> <fonts dir> <native kvupdate> <kvatlas> <kv_fbcompare>" >&2
    exit 2
fi
kv_require wine wineserver Xvfb xdotool xdpyinfo xwininfo import convert x86_64-w64-mingw32-gcc
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build the win64 or win32 preset)"
for tool in "$NATIVE" "$ATLAS" "$COMPARE"; do
    [ -x "$tool" ] || kv_skip "no program at $tool (build the native preset)"
done
kv_require_fonts "$FONTS" "win64 or win32"
kv_absolute EXE NATIVE ATLAS COMPARE
kv_wine_for "$EXE"
kv_build_windows_tool dpiprobe || kv_fail "cannot build dpiprobe.exe (log: $KV_ARTIFACTS/dpiprobe-build.log)"

KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
DESKTOP='HKCU\Control Panel\Desktop'
# reg.exe is given the % signs as they are (no Windows shell in between) and stores them.
LOCATION='%SystemDrive%\Games\KV9900'
OLD_VERSION='Version 3.72 (ENG)'
TITLE='Kickvale 99/00 Update'
KIND_LANGUAGE=1
KIND_EXIT=3

# reg ARG... - Wine's reg.exe (the 64-bit one, whatever the program under test) in our prefix.
reg() {
    timeout 30 "$KV_WINE64" reg "$@"
}

# record_value NAME - "TYPE TEXT" of the installation record's value NAME in the 32-bit view,
# as reg query shows it (the text as stored, variables unexpanded).
record_value() {
    reg query "$KEY" /v "$1" /reg:32 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *\\(REG_[A-Z_]*\\) *\\(.*\\)\$/\\1 \\2/p"
}

# check_record WHEN - Version is the old version (REG_SZ) and Location the REG_EXPAND_SZ with
# the variable, both as written.
check_record() {
    local got
    got=$(record_value Version)
    [ "$got" = "REG_SZ $OLD_VERSION" ] || kv_fail "$1: Version is '$got', expected 'REG_SZ $OLD_VERSION'"
    got=$(record_value Location)
    [ "$got" = "REG_EXPAND_SZ $LOCATION" ] ||
        kv_fail "$1: Location is '$got', expected 'REG_EXPAND_SZ $LOCATION'"
    kv_log "$1: Version and the REG_EXPAND_SZ Location in the 32-bit view as written"
}

# set_dpi DPI - the user's LogPixels, then the prefix's processes left to end, so that the
# next program reads the new value; then dpiprobe's report into $KV_TMP/probe-DPI.txt, which
# must give that DPI.
set_dpi() {
    local dpi=$1 got
    reg add "$DESKTOP" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
        kv_fail "cannot write LogPixels $dpi with wine reg add"
    timeout 60 wineserver -w || kv_fail "the prefix's wineserver did not end within 60 s"
    PROBE=$KV_TMP/probe-$dpi.txt
    timeout 30 "$KV_WINE64" "$KV_TMP/dpiprobe.exe" "$dpi" 2>&1 | tr -d '\r' >"$PROBE"
    cp "$PROBE" "$KV_ARTIFACTS/"
    got=$(probe systemdpi)
    [ "$got" = "$dpi" ] && [ "$(probe logpixelsx)" = "$dpi" ] ||
        kv_fail "with LogPixels $dpi Wine tells a program: $(tr '\n' ';' <"$PROBE")"
    kv_log "LogPixels $dpi: $(tr '\n' ';' <"$PROBE")"
}

# probe NAME - the value(s) dpiprobe printed after NAME in the report set_dpi read last.
probe() {
    local value
    value=$(sed -n "s/^$1 \\(.*\\)\$/\\1/p" "$PROBE")
    [ -n "$value" ] || kv_fail "dpiprobe printed no '$1' (it printed: $(tr '\n' ';' <"$PROBE"))"
    printf '%s\n' "$value"
}

# check_client WHEN SCALE DPI - the window's client area is 640x480 times SCALE, placed as
# the program places its window: the client area and the frame dpiprobe gave for DPI centred
# in the work area, over its extent plus one from the screen's origin, as the program
# measures it at 1x too (bash's division truncates as the program's does).
check_client() {
    local when=$1 scale=$2 dpi=$3 left top right bottom wl wt wr wb outer_w outer_h want_x want_y
    read -r left top right bottom <<<"$(probe "frame $dpi")"
    read -r wl wt wr wb <<<"$(probe work)"
    outer_w=$((scale * 640 + right - left))
    outer_h=$((scale * 480 + bottom - top))
    want_x=$(((wr - wl + 1 - outer_w) / 2 - left))
    want_y=$(((wb - wt + 1 - outer_h) / 2 - top))
    kv_window_geometry "$WINDOW"
    kv_log "$when: client area ${KV_WIN_W}x$KV_WIN_H at ($KV_WIN_X,$KV_WIN_Y), expected" \
        "$((scale * 640))x$((scale * 480)) at ($want_x,$want_y) (frame $left $top $right $bottom at $dpi DPI," \
        "work area $wl $wt $wr $wb)"
    [ "$KV_WIN_W" -eq $((scale * 640)) ] && [ "$KV_WIN_H" -eq $((scale * 480)) ] ||
        kv_fail "$when: the client area is ${KV_WIN_W}x$KV_WIN_H, expected $((scale * 640))x$((scale * 480))"
    [ "$KV_WIN_X" -eq "$want_x" ] && [ "$KV_WIN_Y" -eq "$want_y" ] ||
        kv_fail "$when: the client area is at ($KV_WIN_X,$KV_WIN_Y), expected ($want_x,$want_y)"
}

# exit_at X Y - a click there ends the program with status 0 and its window goes.
exit_at() {
    kv_click "$WINDOW" "$1" "$2"
    kv_wait_exit 30
    [ "$KV_STATUS" -eq 0 ] || kv_fail "after Exit the program ended with status $KV_STATUS, expected 0"
    kv_window_gone "$WINDOW" 5 || kv_fail "the program ended but its window $WINDOW is still shown"
}

# --- the prefix, the installation, the update and the pages -----------------------------------
kv_start_xvfb 2560x1600
kv_make_prefix
GAME=$WINEPREFIX/drive_c/Games/KV9900
kv_wizard_game "$GAME"
UPDATE=$KV_TMP/update
kv_wizard_update "$UPDATE" "$FONTS" "$NATIVE"
reg add "$KEY" /v Version /t REG_SZ /d "$OLD_VERSION" /f /reg:32 >/dev/null 2>&1 &&
    reg add "$KEY" /v Location /t REG_EXPAND_SZ /d "$LOCATION" /f /reg:32 >/dev/null 2>&1 ||
    kv_fail "cannot write the installation key with wine reg add /reg:32"
check_record "before the run"
kv_wizard_atlas "$ATLAS" "$FONTS" "$OLD_VERSION" 2
for page in 0 2; do
    convert "$KV_WIZARD_ATLAS/page-$page-0.png" -sample 200% "PNG24:$KV_WIZARD_ATLAS/page-$page-0-doubled.png" ||
        kv_fail "ImageMagick cannot double page $page"
done

# --- 1. 192 DPI: page 0 doubled -----------------------------------------------------------------
set_dpi 192
kv_wine_start "$UPDATE" "$EXE"
WINDOW=$(kv_wait_window "$TITLE" 60) || exit 1
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-0-0-doubled.png" "$COMPARE" 30
check_client "192 DPI, page 0" 2 192

# --- 2. clicks on the edges of "Install in English", then inside it ----------------------------
read -r _ _ _ _ bx by bw bh _ < <(awk -v kind="$KIND_LANGUAGE" '$3 == kind && $4 == 0' "$KV_WIZARD_ATLAS/layout-0.txt")
[ -n "$bh" ] || kv_fail "page 0 has no 'Install in English' (layout: $KV_ARTIFACTS/layout-0.txt)"
kv_log "'Install in English' is ${bw}x$bh at ($bx,$by) in the frame buffer"
cx=$((bx + bw / 2))
cy=$((by + bh / 2))
# On each side, the screen pixel nearest the button's inside whose half is still its edge.
edges=("left $((2 * bx + 1)) $((2 * cy))" "right $((2 * (bx + bw))) $((2 * cy))"
    "top $((2 * cx)) $((2 * by + 1))" "bottom $((2 * cx)) $((2 * (by + bh)))")
for row in "${edges[@]}"; do
    read -r edge x y <<<"$row"
    kv_click "$WINDOW" "$x" "$y"
    sleep 0.7
    shot=$KV_ARTIFACTS/edge-$edge.png
    kv_screenshot "$WINDOW" "$shot" || kv_fail "could not take a screenshot of window $WINDOW"
    "$COMPARE" --diff "$KV_ARTIFACTS/edge-$edge-diff.png" "$KV_WIZARD_ATLAS/page-0-0-doubled.png" "$shot" \
        >"$KV_ARTIFACTS/edge-$edge.txt" 2>&1 ||
        kv_fail "a click at ($x,$y), on the $edge edge of the button at 1x, changed the window" \
            "(screenshot $shot: $(tail -n 1 "$KV_ARTIFACTS/edge-$edge.txt"))"
    kv_log "a click at ($x,$y), $((x / 2)),$((y / 2)) at 1x on the $edge edge, left page 0 as it was"
done
kv_click "$WINDOW" $((2 * bx + 2)) $((2 * by + 2))
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-2-0-doubled.png" "$COMPARE" 30
check_client "192 DPI, page 2" 2 192

# --- 3. the expanded Location found the installation; Exit -------------------------------------
kv_log "page 2 shows '$OLD_VERSION' found through the Location '$LOCATION'"
kv_wizard_button "$KIND_EXIT" 0 2
exit_at $((2 * KV_WIZARD_X)) $((2 * KV_WIZARD_Y))
check_record "after the run at 192 DPI"

# --- 4. 96 DPI: as drawn ------------------------------------------------------------------------
set_dpi 96
kv_wine_start "$UPDATE" "$EXE"
WINDOW=$(kv_wait_window "$TITLE" 60) || exit 1
kv_wait_frame "$WINDOW" "$KV_WIZARD_ATLAS/page-0-0.png" "$COMPARE" 30
check_client "96 DPI, page 0" 1 96
kv_wizard_button "$KIND_EXIT" 0
exit_at "$KV_WIZARD_X" "$KV_WIZARD_Y"

kv_log "all checks passed"
exit 0
