#!/bin/bash
# The Linux program's "-silent" over an installation holding links: nothing is reached through
# one.
#
#   bash tests/e2e/native_links.sh <kvupdate>
#
# The wizard tests' fixture (wizard_common.sh) without fonts: an installation at Version 3.72
# (ENG) recorded in a registry store of the test's own (KVUPDATE_REGISTRY), an update folder
# with update.dat and the readme files. Beside the installation, a neighbouring folder holding
# files of the installation's names (read-only ones among them), kept and new copies of them,
# a whole package, a journal that names the installation (settled, it would delete its
# data/euro.cfg) and links of its own. For each case (LINKS) one link is put into the
# installation, or beside the package, and "-silent" runs in the update folder, waited for:
# - a symbolic link at data/, at data/euro.cfg or at kv9900.exe, or data/eng.lng a second name
#   (hard link) of the neighbour's file: status 9, the report naming the path ("... is a link or
#   has another name elsewhere, and the update reaches nothing through one"), nothing replaced,
#   and the installation, the update folder and the store exactly as they were;
# - a symbolic link at the journal's name: status 9, "the journal ... cannot be settled: a link
#   stands at its name", nothing anywhere changed;
# - a symbolic link at update.dat, to the neighbour's whole package: status 5, nothing changed;
# - a symbolic link at a .kvnew or .kvold name (one of them to nothing), or a second name of the
#   neighbour's file at a .kvold name: the link goes as a name and the run completes (status 0,
#   the whole report, every file the new one with the installed one's mode, nothing else left,
#   the new version recorded).
# After every run the neighbouring folder is as it was, entry by entry: type, mode, size, link
# target and checksum. Some ten runs, a few seconds.
# Exit status 77 when the program is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init native_links

EXE=$1
if [ -z "$EXE" ]; then
    echo "usage: $0 <kvupdate>" >&2
    exit 2
fi
kv_require cksum diff find ln
[ -x "$EXE" ] || kv_skip "no program at $EXE (build the native preset)"
kv_absolute EXE
# As on a server: nothing to open a window on.
unset DISPLAY WAYLAND_DISPLAY
# A run as root trusts a store that nobody but root can write: made so here.
umask 022

OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'

GAME=$KV_TMP/game
VICTIM=$KV_TMP/victim
TEMPLATE=$KV_TMP/template
UPDATE=$KV_TMP/update
export KVUPDATE_REGISTRY=$KV_TMP/registry
STORE=$KVUPDATE_REGISTRY/Software
KEY=$STORE/Brightfold\ Ltd/Kickvale\ 99-00
OWN=$STORE/kvupdate

# fresh_game - the installation at the old version again, recorded, and no Journal value.
fresh_game() {
    rm -rf "$GAME" && cp -a "$TEMPLATE" "$GAME" || kv_fail "cannot make the installation $GAME"
    mkdir -p "$KEY" && printf '%s\0' "$OLD_VERSION" >"$KEY/Version" && printf '%s\0' "$GAME" >"$KEY/Location" ||
        kv_fail "cannot write the registry store in $KVUPDATE_REGISTRY"
    rm -f "$OWN/Journal"
}

# fresh_victim - the neighbouring folder as it is made: every name of the installation, with
# modes an installer would not give, kept and new copies, a whole package, a journal naming
# the installation, links of its own.
fresh_victim() {
    local f folder i=0 modes=(444 400 640 600 604 555)
    rm -rf "$VICTIM"
    mkdir -p "$VICTIM/data" || kv_fail "cannot make $VICTIM"
    chmod 700 "$VICTIM/data"
    for f in "${KV_WIZARD_FILES[@]}"; do
        folder=$(kv_wizard_folder "$f")
        printf 'neighbour: %s\n' "$f" >"$VICTIM/${folder:+$folder/}$f"
        chmod "${modes[i % 6]}" "$VICTIM/${folder:+$folder/}$f"
        i=$((i + 1))
    done
    for f in kv9900.exe.kvold data/euro.cfg.kvold data/euro.cfg.kvnew secret.txt; do
        printf 'neighbour: %s\n' "$f" >"$VICTIM/$f"
    done
    chmod 444 "$VICTIM/kv9900.exe.kvold" "$VICTIM/data/euro.cfg.kvold"
    chmod 400 "$VICTIM/secret.txt" "$VICTIM/data/euro.cfg.kvnew"
    cp "$UPDATE/update.dat" "$VICTIM/update.dat"
    printf 'kvupdate journal\nlocation\t%s\nversion\t%s\nstep\t/data/euro.cfg\t0\n' "$GAME" "$OLD_VERSION" \
        >"$VICTIM/kvupdate.kvjournal"
    ln -s secret.txt "$VICTIM/secret-link.txt"
    ln -s .. "$VICTIM/data/up"
    ln -s /nonexistent/kvupdate "$VICTIM/data/ita.lng.kvnew"
}

# expect_value FILE TEXT WHEN - the store's value FILE holds TEXT and its zero.
expect_value() {
    printf '%s\0' "$2" | cmp -s - "$1" ||
        kv_fail "$3: $(basename "$1") holds '$(tr '\0' '@' <"$1" 2>/dev/null)', expected '$2' and a zero"
}

# expect_new WHEN - the installation is the new one: each of the eighteen files equals the one
# packed, readme.txt is untouched, every entry has the old installation's type and mode and
# nothing else is there (no link, no journal, no kept or new copy); the record holds the new
# version at its location, and no Journal value is left.
expect_new() {
    local when=$1 f folder
    for f in "${KV_WIZARD_FILES[@]}"; do
        folder=$(kv_wizard_folder "$f")
        cmp -s "$KV_WIZARD_NEW/$f" "$GAME/${folder:+$folder/}$f" ||
            kv_fail "$when: ${folder:+$folder/}$f is not the new file"
    done
    cmp -s "$KV_TMP/old-readme.txt" "$GAME/readme.txt" || kv_fail "$when: readme.txt changed"
    (cd "$GAME" && find . -printf '%y %m %p\n' | LC_ALL=C sort) | diff "$KV_TMP/template-modes.txt" - >&2 ||
        kv_fail "$when: the installation holds other entries or modes than the old one (- old, + now)"
    expect_value "$KEY/Version" "$NEW_VERSION" "$when"
    expect_value "$KEY/Location" "$GAME" "$when"
    [ ! -s "$OWN/Journal" ] || printf '\0' | cmp -s - "$OWN/Journal" ||
        kv_fail "$when: the store's Journal still names '$(tr '\0' '@' <"$OWN/Journal")'"
}

# The whole report of a run that updates the installation.
update_report() {
    kv_wizard_report "$GAME" "$OLD_VERSION" /
    printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
}

# --- the installation, the update and the neighbouring folder ---------------------------------
kv_wizard_game "$TEMPLATE"
(cd "$TEMPLATE" && find . -printf '%y %m %p\n' | LC_ALL=C sort) >"$KV_TMP/template-modes.txt"
kv_wizard_update "$UPDATE" "" "$EXE"
update_report >"$KV_TMP/update.want"
fresh_game
fresh_victim
kv_run plain "$UPDATE" "$EXE" -silent
kv_expect_status plain 0
diff "$KV_TMP/update.want" "$KV_ARTIFACTS/plain.out" >&2 || kv_fail "plain: the report differs (- expected, + printed)"
expect_new plain
kv_log "the fixture: a plain run completes"

# --- the links ---------------------------------------------------------------------------------
# name; the link's name (under the installation, or "@PACKAGE" for update.dat beside the
# package); what it names, under the neighbouring folder; "s" a symbolic link, "h" a second
# name (hard link); the status; for a refused run, the line its report must hold (@PATH the
# link's full name).
REFUSED_LINK='refused before anything was touched: @PATH is a link or has another name elsewhere, and the update reaches nothing through one'
LINKS=(
    "data-folder;data;data;s;9;$REFUSED_LINK"
    "installed-file;data/euro.cfg;data/euro.cfg;s;9;$REFUSED_LINK"
    "executable;kv9900.exe;kv9900.exe;s;9;$REFUSED_LINK"
    "second-name;data/eng.lng;data/eng.lng;h;9;$REFUSED_LINK"
    "journal;kvupdate.kvjournal;kvupdate.kvjournal;s;9;refused before anything was touched: the journal @PATH cannot be settled: a link stands at its name"
    "package;@PACKAGE;update.dat;s;5;refused before anything was touched: update.dat or a file of the update is missing or damaged"
    "new-copy;data/euro.cfg.kvnew;data/euro.cfg.kvnew;s;0"
    "new-copy-to-nothing;data/fra.lng.kvnew;nothing-here;s;0"
    "kept-copy;data/euro.cfg.kvold;data/euro.cfg.kvold;s;0"
    "kept-copy-second-name;kv9900.exe.kvold;kv9900.exe.kvold;h;0"
)
for row in "${LINKS[@]}"; do
    IFS=';' read -r name at to kind status line <<<"$row"
    name=link-$name
    fresh_game
    fresh_victim
    path=$GAME/$at
    [ "$at" = @PACKAGE ] && path=$UPDATE/update.dat && cp "$path" "$KV_TMP/update.dat.kept"
    rm -rf "$path"
    if [ "$kind" = h ]; then ln "$VICTIM/$to" "$path"; else ln -s "$VICTIM/$to" "$path"; fi ||
        kv_fail "$name: cannot make the link $path"
    kv_wizard_entries "$VICTIM" >"$KV_TMP/victim-before.txt"
    kv_wizard_entries_of "$GAME" "$UPDATE" "$STORE" >"$KV_TMP/$name-before.txt"

    kv_run "$name" "$UPDATE" "$EXE" -silent
    kv_expect_status "$name" "$status"
    [ ! -s "$KV_ARTIFACTS/$name.err" ] || kv_fail "$name: standard error is not empty: $(head -n 5 "$KV_ARTIFACTS/$name.err")"
    kv_wizard_entries "$VICTIM" | diff "$KV_TMP/victim-before.txt" - >&2 ||
        kv_fail "$name: the run changed $VICTIM, outside the installation (- before, + after)"
    if [ "$status" -eq 0 ]; then
        diff "$KV_TMP/update.want" "$KV_ARTIFACTS/$name.out" >&2 ||
            kv_fail "$name: the report differs from the whole update's (- expected, + printed)"
        [ ! -e "$path" ] && [ ! -L "$path" ] || kv_fail "$name: the link $path is still there"
        expect_new "$name"
        kv_log "$name: the link went as a name, the update is in, the neighbouring folder as it was"
    else
        grep -Fxq -- "${line//@PATH/$path}" "$KV_ARTIFACTS/$name.out" ||
            kv_fail "$name: the report has no line '${line//@PATH/$path}': $(tr '\n' '|' <"$KV_ARTIFACTS/$name.out")"
        ! grep -q '^replaced ' "$KV_ARTIFACTS/$name.out" || kv_fail "$name: the report names a file replaced"
        kv_wizard_entries_of "$GAME" "$UPDATE" "$STORE" | diff "$KV_TMP/$name-before.txt" - >&2 ||
            kv_fail "$name: the refused run changed a file (- before, + after)"
        kv_log "$name: status $status, its line reported, nothing anywhere touched"
    fi
    [ "$at" = @PACKAGE ] && { rm -f "$path" && mv "$KV_TMP/update.dat.kept" "$path" || kv_fail "cannot put update.dat back"; }
done

kv_log "all checks passed"
exit 0
