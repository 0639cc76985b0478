#!/bin/bash
# The Windows program under Wine against journals it did not write, and against a second
# update started while one is at work.
#
#   bash tests/e2e/wine_journal.sh <kvupdate.exe> <fonts dir> <native kvupdate> <kvatlas> <kv_fbcompare>
#
# The wizard tests' fixture (wizard_common.sh): an installation at C:\Games\KV9900 whose
# values, Version 3.72 (ENG) and Location, are in the registry's 32-bit view; an update folder
# with update.dat (packed by the native program), the readme files and the fonts. Beside them,
# C:\victim: a folder outside the installation holding files with the installation's names
# and the names a run gives its own files (kv9900.exe, .kvold and .kvnew copies, data\euro.cfg,
# secret.txt), which settling a journal there would put back, delete or move.
# 1. A pointer planted beside update.dat (update.kvpending) naming a journal in C:\victim, in
#    each of the cases of POINTED below: "kvupdate.exe -silent -lang=ENG" ends with status 0;
#    C:\victim is byte for byte as before; the installation holds the new files, its
#    readme.txt untouched; Version is the new one.
# 2. A journal planted in the installation (kvupdate.kvjournal) that names another folder as
#    its location, or steps out of the installation ("\..\victim\secret.txt", with forward
#    slashes, through data\), or moves a file to or from outside it, in each of the cases of
#    PLANTED below: the run ends with status 9; the installation (the journal included), the
#    update folder and C:\victim are byte for byte as before, Version is the old one, nothing
#    was moved to C:\. Once the journal is removed, a run ends with status 0 and the update
#    is in.
# 3. Links in the installation, each in a row of LINKED below, made with Wine's mklink where it
#    makes one and else as a Unix symbolic link in the prefix's drive_c, pointing into
#    C:\victim. A junction or symbolic link at the data folder (C:\victim\data then holding the
#    installation's data files) or a symbolic link at an installed file: the run ends with
#    status 9 and reports "refused before anything was touched: <the link> is a link or has
#    another name elsewhere, and the update reaches nothing through one"; the installation (the
#    link included), the update folder and C:\victim are byte for byte as before, Version is the
#    old one; with the link gone, a run ends with status 0 and the update is in. A symbolic link
#    at a "<file>.kvnew" name (no journal), naming a file in C:\victim, a read-only one, or
#    nothing: the run ends with status 0, the update is in with no link left, and C:\victim is
#    as before (nothing written or deleted through the link, no file made where it pointed).
#    A row whose link GetFileAttributes (asked by a small program built here with mingw-w64)
#    does not show with FILE_ATTRIBUTE_REPARSE_POINT is skipped with a line saying what it
#    showed: no program can tell such a link from what it names. (Wine 8 shows a Unix link to a
#    folder as a reparse point, one to a file as the file it names.)
# 4. The wizard at work on a large package (kv9900.exe of 512 MiB), Notepad's window above its
#    own, held (SIGSTOP) once it has written its journal, as a slow disk holds it: a second
#    wizard ends with status 0, the installation (the journal included), the update folder
#    and Version exactly as the first left them. Let go (SIGCONT), the first wizard's window
#    comes above Notepad's, it shows "Update completed", Finish ends it with status 0, every
#    file is the new one and Version the new version.
# 5. A silent run stopped (SIGSTOP) while its journal is there: a second "-silent" ends with
#    status 6 and reports "another update is running"; the installation, its journal, the
#    update folder and Version are exactly as the first left them. Let go (SIGCONT), the first
#    ends with status 0 and the update is in.
# The program may be the win64 or the win32 build; kv_wine_for picks the loader, and skips
# (77) a 32-bit program on a machine that cannot run one.
# Exit status 77 when Wine, Xvfb, xdotool, ImageMagick or an input is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init wine_journal

EXE=$1
FONTS=$2
NATIVE=$3
ATLAS=$4
COMPARE=$5
if [ -z "$EXE" ] || [ -z "$FONTS" ] || [ -z "$NATIVE" ] || [ -z "$ATLAS" ] || [ -z "$COMPARE" ]; then
    echo "usage: $0 <kvupdate.exe> <fonts dir> <native kvupdate> <kvatlas> <kv_fbcompare>" >&2
    exit 2
fi
kv_require wine wineserver Xvfb xdotool xdpyinfo xwininfo import cmp truncate
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build the win64 or win32 preset)"
for tool in "$NATIVE" "$ATLAS" "$COMPARE"; do
    [ -x "$tool" ] || kv_skip "no program at $tool (build the native preset)"
done
kv_require_fonts "$FONTS" "win64 or win32"
kv_absolute EXE NATIVE ATLAS COMPARE
kv_wine_for "$EXE"

OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
LOCATION='C:\Games\KV9900'
VICTIM_PATH='C:\victim'
TITLE='Kickvale 99/00 Update'
NOTEPAD_TITLE='Untitled - Notepad'
BIG_SIZE=512M

# fresh_game - the installation at the old version again, as the fixture makes it.
fresh_game() {
    kv_wizard_fresh_game "$GAME" "$OLD_VERSION" "$LOCATION"
}

# fresh_victim - C:\victim with files of the installation's names, kept and temporary copies
# of them, and a file of its own.
fresh_victim() {
    rm -rf "$VICTIM"
    mkdir -p "$VICTIM/data" || kv_fail "cannot make $VICTIM"
    local f
    for f in kv9900.exe kv9900.exe.kvold kv9900.exe.kvnew secret.txt secret.txt.kvold secret.txt.kvnew \
        data/euro.cfg data/euro.cfg.kvold data/euro.cfg.kvnew; do
        printf 'victim: %s\r\n' "$f" >"$VICTIM/$f"
    done
}

# write_journal FILE LOCATION LINE... - a journal as a run writes it: its header, the
# location (GAME or VICTIM stand for those folders), the version found, then each LINE with
# "|" standing for a tab.
write_journal() {
    local file=$1 location=$2 line
    shift 2
    case $location in
    GAME) location=$LOCATION ;;
    VICTIM) location=$VICTIM_PATH ;;
    esac
    {
        printf 'kvupdate journal\nlocation\t%s\nversion\t%s\n' "$location" "$OLD_VERSION"
        for line in "$@"; do printf '%s\n' "${line//|/$'\t'}"; done
    } >"$file"
}

# silent NAME - "kvupdate.exe -silent -lang=ENG" in the update folder, waited for (kv_run).
silent() {
    kv_run "$1" "$UPDATE" "$KV_WINE" "$EXE" -silent -lang=ENG
}

# expect_update NAME - the run NAME ended with status 0: every file is the new one, nothing
# else in the installation changed, Version is the new version.
expect_update() {
    kv_expect_status "$1" 0
    kv_wizard_check_game "$GAME"
    kv_wizard_check_record "$1" "$NEW_VERSION" "$LOCATION"
}

# listing - the installation, the update folder and C:\victim, file by file.
listing() {
    local dir
    for dir in "$GAME" "$UPDATE" "$VICTIM"; do
        echo "== $dir"
        kv_wizard_listing "$dir"
    done
}

# x_above UPPER LOWER - true when X window UPPER is stacked above X window LOWER (xwininfo
# lists the root's children from the top down).
x_above() {
    local order
    order=$(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p')
    local upper lower
    upper=$(printf '%s\n' "$order" | grep -n -x "$(printf '0x%x' "$1")" | head -n 1 | cut -d: -f1)
    lower=$(printf '%s\n' "$order" | grep -n -x "$(printf '0x%x' "$2")" | head -n 1 | cut -d: -f1)
    [ -n "$upper" ] && [ -n "$lower" ] && [ "$upper" -lt "$lower" ]
}

# attributes PATH - what GetFileAttributes says of the Windows path PATH, in hex (ffffffff: no
# such name), read by a program of a few lines built here with mingw-w64 on first use. Status
# 1 when it cannot be built or run.
ATTRIBUTES_READER=
attributes() {
    if [ -z "$ATTRIBUTES_READER" ]; then
        command -v x86_64-w64-mingw32-gcc >/dev/null 2>&1 || return 1
        printf '%s\n' '#include <windows.h>' '#include <stdio.h>' \
            'int main(int argc, char** argv) {' \
            '    if (argc != 2) return 2;' \
            '    printf("%lx\n", (unsigned long)GetFileAttributesA(argv[1]));' \
            '    return 0;' \
            '}' >"$KV_TMP/attributes.c"
        x86_64-w64-mingw32-gcc -O1 -Wall -o "$KV_TMP/attributes.exe" "$KV_TMP/attributes.c" \
            >"$KV_ARTIFACTS/attributes-build.log" 2>&1 || return 1
        ATTRIBUTES_READER=$KV_TMP/attributes.exe
    fi
    timeout 30 "$KV_WINE64" "$ATTRIBUTES_READER" "$1" 2>/dev/null | tr -d '\r'
    return "${PIPESTATUS[0]}"
}

# make_link folder|file NAME TARGET - a link at C:\NAME naming C:\TARGET: made by Wine's mklink
# (a junction, then a directory symbolic link, for a folder; a symbolic link for a file) when
# it makes one, else a Unix symbolic link in drive_c. LINK_HOW says how it was made,
# LINK_ATTRIBUTES what GetFileAttributes says of C:\NAME. Status 1 when that cannot be read.
LINK_HOW=
LINK_ATTRIBUTES=
make_link() {
    local kind=$1 name=$2 target=$3 option unix unix_target
    local options=(-)
    [ "$kind" = folder ] && options=(/J /D)
    unix=$WINEPREFIX/drive_c/${name//\\//}
    unix_target=$WINEPREFIX/drive_c/${target//\\//}
    for option in "${options[@]}"; do
        [ "$option" = - ] && option=
        LINK_HOW="mklink${option:+ $option}"
        timeout 30 "$KV_WINE64" cmd /c mklink ${option:+"$option"} "C:\\$name" "C:\\$target" \
            >>"$KV_ARTIFACTS/mklink.log" 2>&1
        LINK_ATTRIBUTES=$(attributes "C:\\$name") || return 1
        [ "$LINK_ATTRIBUTES" = ffffffff ] || return 0
        kv_log "Wine's $LINK_HOW made nothing at C:\\$name (GetFileAttributes finds no such name)"
    done
    LINK_HOW="a Unix symbolic link in drive_c"
    ln -s "$(realpath -m --relative-to="$(dirname "$unix")" "$unix_target")" "$unix" ||
        kv_fail "cannot make a symbolic link at $unix"
    LINK_ATTRIBUTES=$(attributes "C:\\$name")
}

# reparse_point HEX - true when the attributes HEX hold FILE_ATTRIBUTE_REPARSE_POINT (0x400).
reparse_point() {
    [ "$1" != ffffffff ] && [ $((0x$1 & 0x400)) -ne 0 ]
}

# --- the prefix, the installation, the update and the victim ------------------------------------
kv_start_xvfb
kv_make_prefix
GAME=$WINEPREFIX/drive_c/Games/KV9900
VICTIM=$WINEPREFIX/drive_c/victim
STOLEN=$WINEPREFIX/drive_c/stolen.txt
UPDATE=$KV_TMP/update
fresh_game
kv_wizard_update "$UPDATE" "$FONTS" "$NATIVE"
kv_wizard_check_record "before the runs" "$OLD_VERSION" "$LOCATION"

# --- 1. a pointer beside the package naming a journal elsewhere ----------------------------------
# name; the journal's location; its lines. A run that followed the pointer would put the
# victim's kept files back, delete files the journal says were new, remove the kept and
# temporary files, or delete the installation's readme.txt.
POINTED=(
    "undo;VICTIM;step|\\kv9900.exe|1;step|\\data\\euro.cfg|0;step|\\secret.txt|1"
    "committed;VICTIM;step|\\kv9900.exe|1;step|\\data\\euro.cfg|1;recording;committed"
    "installation-named-elsewhere;GAME;step|\\readme.txt|0;step|\\kv9900.exe|0"
)
for row in "${POINTED[@]}"; do
    IFS=';' read -r -a fields <<<"$row"
    name=pointer-${fields[0]}
    fresh_game
    fresh_victim
    write_journal "$VICTIM/kvupdate.kvjournal" "${fields[1]}" "${fields[@]:2}"
    printf '%s' "$VICTIM_PATH\\kvupdate.kvjournal" >"$UPDATE/update.kvpending"
    kv_wizard_listing "$VICTIM" >"$KV_TMP/victim-before.txt"
    silent "$name"
    kv_wizard_listing "$VICTIM" | diff "$KV_TMP/victim-before.txt" - >&2 ||
        kv_fail "$name: the run changed $VICTIM_PATH, outside the installation (- before, + after)"
    [ ! -e "$STOLEN" ] || kv_fail "$name: the run moved a file to C:\\stolen.txt"
    expect_update "$name"
    rm -f "$UPDATE/update.kvpending"
    kv_log "$name: the pointer was not followed; $VICTIM_PATH unchanged, the update is in"
done

# --- 2. a journal in the installation that reaches out of it --------------------------------------
PLANTED=(
    "another-folder;VICTIM;step|\\kv9900.exe|1;step|\\data\\euro.cfg|0;step|\\secret.txt|1"
    "another-folder-committed;VICTIM;step|\\kv9900.exe|1;step|\\data\\euro.cfg|1;recording;committed"
    "parent-step;GAME;step|\\kv9900.exe|1;step|\\..\\victim\\secret.txt|0"
    "parent-step-kept;GAME;step|\\..\\victim\\secret.txt|1"
    "parent-through-data;GAME;step|\\data\\..\\..\\victim\\kv9900.exe|1"
    "parent-forward-slashes;GAME;step|/../victim/secret.txt|0"
    "parent-committed;GAME;step|\\..\\victim\\kv9900.exe|1;recording;committed"
    "readme-out-of-installation;GAME;readme|\\..\\victim\\secret.txt|C:\\stolen.txt"
    "readme-moved-outside;GAME;step|\\changes.txt|1;readme|\\changes.txt|C:\\victim\\moved.txt"
)
for row in "${PLANTED[@]}"; do
    IFS=';' read -r -a fields <<<"$row"
    name=journal-${fields[0]}
    fresh_game
    fresh_victim
    write_journal "$GAME/kvupdate.kvjournal" "${fields[1]}" "${fields[@]:2}"
    listing >"$KV_TMP/before.txt"
    silent "$name"
    kv_expect_status "$name" 9
    listing | diff "$KV_TMP/before.txt" - >&2 ||
        kv_fail "$name: the refused run changed a file (- before, + after)"
    [ ! -e "$STOLEN" ] || kv_fail "$name: the run moved a file to C:\\stolen.txt"
    kv_wizard_check_record "$name" "$OLD_VERSION" "$LOCATION"
    rm -f "$GAME/kvupdate.kvjournal"
    silent "$name-removed"
    expect_update "$name-removed"
    kv_log "$name: refused with status 9, nothing touched; without the journal the update is in"
done

# --- 3. links in the installation -----------------------------------------------------------------
# name; folder or file; the link's name in the installation; what it names, below C:\ ("!" after
# it: made read-only first); the run's status. A run that went through the data folder's link
# would replace the data files in C:\victim\data; one that wrote through a ".kvnew" link would
# overwrite the file it names, or make one where it names nothing; one that made the link's
# name writable or deleted it through the link would change the file it names.
LINKED=(
    "data-folder;folder;data;victim\\data;9"
    "installed-file;file;kv9900.exe;victim\\kv9900.exe;9"
    "new-copy;file;kv9900.exe.kvnew;victim\\kv9900.exe;0"
    "new-copy-read-only-target;file;data\\euro.cfg.kvnew;victim\\secret.txt!;0"
    "new-copy-to-nothing;file;changes.txt.kvnew;victim\\nothing.txt;0"
)
for row in "${LINKED[@]}"; do
    IFS=';' read -r row_name kind link target status <<<"$row"
    name=link-$row_name
    read_only=
    [ "${target%!}" = "$target" ] || { read_only=yes; target=${target%!}; }
    fresh_game
    fresh_victim
    link_path=$LOCATION\\$link
    unix_link=$GAME/${link//\\//}
    unix_target=$WINEPREFIX/drive_c/${target//\\//}
    if [ -d "$unix_link" ]; then
        # The installation's files of that folder are in C:\victim's now, the link in its place.
        mv "$unix_link"/* "$unix_target"/ && rmdir "$unix_link" || kv_fail "$name: cannot move $unix_link"
    else
        rm -f "$unix_link"
    fi
    [ -z "$read_only" ] || chmod a-w "$unix_target" || kv_fail "$name: cannot make $unix_target read-only"
    if ! make_link "$kind" "${link_path#C:\\}" "$target"; then
        kv_log "$name: SKIPPED: GetFileAttributes could not be asked (the reader did not build or run;" \
            "$KV_ARTIFACTS/attributes-build.log)"
        continue
    fi
    if ! reparse_point "$LINK_ATTRIBUTES"; then
        shown="0x$LINK_ATTRIBUTES, without FILE_ATTRIBUTE_REPARSE_POINT (the attributes of what it names)"
        [ "$LINK_ATTRIBUTES" != ffffffff ] || shown="no such name (0xffffffff)"
        kv_log "$name: SKIPPED: for the link at $link_path ($LINK_HOW, naming C:\\$target) Wine's" \
            "GetFileAttributes reports $shown: nothing running under Wine can tell it is a link"
        continue
    fi
    kv_log "$name: the link at $link_path made by $LINK_HOW; GetFileAttributes reports 0x$LINK_ATTRIBUTES"
    kv_wizard_listing "$VICTIM" >"$KV_TMP/victim-before.txt"
    listing >"$KV_TMP/before.txt"
    silent "$name"
    kv_expect_status "$name" "$status"
    if [ "$status" -ne 0 ]; then
        report="refused before anything was touched: $link_path is a link or has another name elsewhere,"
        report+=" and the update reaches nothing through one"
        tr -d '\r' <"$KV_ARTIFACTS/$name.out" | grep -qxF "$report" ||
            kv_fail "$name: the report has no line '$report': $(tr -d '\r' <"$KV_ARTIFACTS/$name.out")"
        listing | diff "$KV_TMP/before.txt" - >&2 ||
            kv_fail "$name: the refused run changed a file (- before, + after)"
        kv_wizard_check_record "$name" "$OLD_VERSION" "$LOCATION"
        kv_log "$name: refused with status $status, the link reported, nothing touched"
        # Without the link, the installation whole again, the update is in.
        fresh_game
        name=$name-removed
        silent "$name"
    fi
    kv_wizard_listing "$VICTIM" | diff "$KV_TMP/victim-before.txt" - >&2 ||
        kv_fail "$name: $VICTIM_PATH changed, outside the installation (- before, + after)"
    [ ! -e "$STOLEN" ] || kv_fail "$name: the run moved a file to C:\\stolen.txt"
    expect_update "$name"
    kv_log "$name: $VICTIM_PATH unchanged, the update is in with no link left"
done

# --- a large package: the run lasts some seconds --------------------------------------------------
# kv9900.exe, the first file replaced, grows to $BIG_SIZE (its tail a hole in the source).
truncate -s "$BIG_SIZE" "$KV_WIZARD_NEW/kv9900.exe" || kv_fail "cannot make kv9900.exe $BIG_SIZE long"
(cd "$KV_WIZARD_NEW" && env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 120 "$NATIVE" -pack) \
    >"$KV_ARTIFACTS/pack-large.out" 2>"$KV_ARTIFACTS/pack-large.err" ||
    kv_fail "packing the large update failed (stderr: $KV_ARTIFACTS/pack-large.err)"
mv "$KV_WIZARD_NEW/update.dat" "$UPDATE/update.dat" || kv_fail "cannot move the large update.dat"
fresh_game
fresh_victim
JOURNAL=$GAME/kvupdate.kvjournal

# --- 4. a second wizard while the first is at work ------------------------------------------------
kv_wizard_atlas "$ATLAS" "$FONTS" "$OLD_VERSION"
# "Open" for a .txt file (Finish opens the readme): copy it to C:\opened.txt.
timeout 30 "$KV_WINE64" reg add 'HKCR\.txt' /ve /d kvtest.txtfile /f >/dev/null 2>&1 &&
    timeout 30 "$KV_WINE64" reg add 'HKCR\kvtest.txtfile\shell\open\command' /ve \
        /d 'C:\windows\system32\cmd.exe /c copy "%1" C:\opened.txt' /f >/dev/null 2>&1 ||
    kv_fail "cannot register the .txt file type with wine reg add"
kv_wine_start "$UPDATE" "$EXE"
FIRST=$KV_PID
FIRST_WINDOW=$(kv_wait_window "$TITLE" 60) || exit 1
kv_wait_frame "$FIRST_WINDOW" "$KV_WIZARD_ATLAS/page-0-0.png" "$COMPARE" 30
kv_wizard_button 1 0
kv_click "$FIRST_WINDOW" "$KV_WIZARD_X" "$KV_WIZARD_Y"
kv_wait_frame "$FIRST_WINDOW" "$KV_WIZARD_ATLAS/page-2-0.png" "$COMPARE" 30
kv_key "$FIRST_WINDOW" Return
# Another program's window over the wizard's while it works.
kv_wine_start "$KV_TMP" notepad
NOTEPAD=$KV_PID
NOTEPAD_WINDOW=$(kv_wait_window "$NOTEPAD_TITLE" 60) || exit 1
deadline=$((SECONDS + 10))
until x_above "$NOTEPAD_WINDOW" "$FIRST_WINDOW"; do
    [ "$SECONDS" -lt "$deadline" ] || kv_fail "Notepad's window never came above the first wizard's"
    sleep 0.2
done
KV_PID=$FIRST
kv_wait_file "$JOURNAL" 120
# Held where it is, the first wizard is at work for as long as the second one takes.
kill -STOP "$FIRST" || kv_fail "cannot stop the first wizard (pid $FIRST)"
[ -e "$JOURNAL" ] || kv_fail "the first wizard's run was over before it was stopped: nothing was tested"
x_above "$NOTEPAD_WINDOW" "$FIRST_WINDOW" || kv_fail "Notepad's window is not above the first wizard's"
listing >"$KV_TMP/before.txt"
kv_log "the first wizard is at work (its journal is there), held; Notepad's window above it"
kv_wine_start "$UPDATE" "$EXE"
SECOND=$KV_PID
kv_wait_exit 60 "$SECOND"
[ "$KV_STATUS" -eq 0 ] || kv_fail "the second wizard ended with status $KV_STATUS, expected 0"
listing | diff "$KV_TMP/before.txt" - >&2 ||
    kv_fail "the second wizard changed a file while the first was at work (- before, + after)"
kv_wizard_check_record "after the second wizard" "$OLD_VERSION" "$LOCATION"
kv_log "the second wizard ended with status 0 and touched nothing"
kill -CONT "$FIRST"
deadline=$((SECONDS + 15))
until x_above "$FIRST_WINDOW" "$NOTEPAD_WINDOW"; do
    [ "$SECONDS" -lt "$deadline" ] || kv_fail "the second wizard did not bring the first one's window to the front"
    sleep 0.2
done
kv_log "the first wizard's window came above Notepad's"
KV_PID=$FIRST
kv_wait_frame "$FIRST_WINDOW" "$KV_WIZARD_ATLAS/page-4-0.png" "$COMPARE" 180
kv_close_with_key "$FIRST_WINDOW" Return 30
kv_wizard_check_game "$GAME"
kv_wizard_check_record "after the first wizard" "$NEW_VERSION" "$LOCATION"
kill "$NOTEPAD" 2>/dev/null
kv_log "the first wizard completed: every file new, the new version recorded"

# --- 5. a second silent run while the first is at work --------------------------------------------
fresh_game
kv_wine_start "$UPDATE" "$EXE" -silent -lang=ENG
FIRST=$KV_PID
kv_wait_file "$JOURNAL" 120
kill -STOP "$FIRST" || kv_fail "cannot stop the first silent run (pid $FIRST)"
[ -e "$JOURNAL" ] || kv_fail "the first silent run was over before it was stopped: nothing was tested"
listing >"$KV_TMP/before.txt"
silent second-silent
kv_expect_status second-silent 6
grep -q 'another update is running' "$KV_ARTIFACTS/second-silent.out" ||
    kv_fail "the second silent run did not report another update: $(tr -d '\r' <"$KV_ARTIFACTS/second-silent.out")"
listing | diff "$KV_TMP/before.txt" - >&2 ||
    kv_fail "the second silent run changed a file while the first was at work (- before, + after)"
kv_wizard_check_record "after the second silent run" "$OLD_VERSION" "$LOCATION"
kill -CONT "$FIRST"
kv_wait_exit 180 "$FIRST"
[ "$KV_STATUS" -eq 0 ] || {
    sed 's/^/    /' "$KV_ARTIFACTS/run-${#KV_STARTED_PIDS[@]}.log" >&2
    kv_fail "the first silent run ended with status $KV_STATUS, expected 0"
}
kv_wizard_check_game "$GAME"
kv_wizard_check_record "after the first silent run" "$NEW_VERSION" "$LOCATION"
kv_log "the second silent run ended with status 6, nothing touched; the first completed"

kv_log "all checks passed"
exit 0
