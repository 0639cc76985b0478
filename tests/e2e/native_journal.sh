#!/bin/bash
# The Linux program's "-silent" against journals it did not write, runs it did not finish,
# records it did not write, and a second update started while one is at work.
#
#   bash tests/e2e/native_journal.sh <kvupdate>
#
# The wizard tests' fixture (wizard_common.sh) without fonts: an installation at Version 3.72
# (ENG) recorded in a registry store of the test's own (KVUPDATE_REGISTRY), an update folder
# with update.dat and the readme files. Beside the installation, a neighbouring folder holding
# files with the installation's names, kept and new copies of them (.kvold, .kvnew), a file of
# its own, files of several modes and links (one named as a table entry, one dangling): what
# settling a journal there would put back, delete or move. Every run is "-silent" in the update
# folder, waited for; after each the neighbouring folder is as it was, file by file (type, mode,
# size, link target, checksum), and the installation is whole at the version its record names:
# every file the old one, modes included, or every file the new one with nothing of a run left.
# 1. A pointer beside the package (update.kvpending) naming, by a relative or an absolute name,
#    a journal in the neighbouring folder (POINTED): the run completes (status 0) with the
#    plain report, as though neither were there.
# 2. A journal in the installation that the program did not write (PLANTED): its location line
#    names another folder, a step leaves the installation ("..", an absolute name), names an
#    entry twice or as the table does not spell it, or a line is none of the program's; or the
#    journal is a link. The run ends with status 9, its report naming the journal and the
#    line; nothing anywhere changed (the journal, the update folder and the store included).
#    Once the journal is removed, a run completes. A journal whose location line names the
#    installation spelled another way is the installation's own: settled, the run completes.
# 3. Records (record_case): a Version holding a tab and a line break, "%" or "%09" goes through the
#    journal and completes (the report's line cut at the line break); a Location holding a byte
#    below 32, naming a real installation, is not found (status 1) and nothing is touched.
# 4. A package of 512 MiB (its third file), so that a run lasts about a second: a run stopped
#    (SIGSTOP) once its journal has three step lines names the installation in the store's
#    Journal value; killed (SIGKILL), its journal gets a last line without its line break
#    (KILLED). The next run settles it: "-silent" completes, or, given a folder that does not
#    exist, puts the old installation back exactly and ends with status 1.
# 5. A run stopped once its journal has three step lines: a second "-silent", whatever it
#    names (SECOND), ends with status 6, "another update is running", and nothing anywhere
#    changed. Let go (SIGCONT), the first completes and no Journal value is left.
# Exit status 77 when the program is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init native_journal

EXE=$1
if [ -z "$EXE" ]; then
    echo "usage: $0 <kvupdate>" >&2
    exit 2
fi
kv_require cmp cksum diff find od truncate
[ -x "$EXE" ] || kv_skip "no program at $EXE (build the native preset)"
kv_absolute EXE
# As on a server: nothing to open a window on.
unset DISPLAY WAYLAND_DISPLAY
# A run as root trusts a store that nobody but root can write: made so here.
umask 022

OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
BIG_SIZE=512M

GAME=$KV_TMP/game
VICTIM=$KV_TMP/victim
TEMPLATE=$KV_TMP/template
UPDATE=$KV_TMP/update
LARGE=$KV_TMP/large
NOWHERE=$KV_TMP/nowhere
JOURNAL=$GAME/kvupdate.kvjournal
export KVUPDATE_REGISTRY=$KV_TMP/registry
STORE=$KVUPDATE_REGISTRY/Software
KEY=$STORE/Brightfold\ Ltd/Kickvale\ 99-00
OWN=$STORE/kvupdate

# record VERSION LOCATION - the store's Version and Location, each text with its zero.
record() {
    mkdir -p "$KEY" && printf '%s\0' "$1" >"$KEY/Version" && printf '%s\0' "$2" >"$KEY/Location" ||
        kv_fail "cannot write the registry store in $KVUPDATE_REGISTRY"
}

# fresh_game [VERSION] - the installation at the old version again, recorded with VERSION
# (default the old version), and no Journal value.
fresh_game() {
    rm -rf "$GAME" && cp -a "$TEMPLATE" "$GAME" || kv_fail "cannot make the installation $GAME"
    record "${1:-$OLD_VERSION}" "$GAME"
    rm -f "$OWN/Journal"
}

# fresh_victim - the neighbouring folder as it is made.
fresh_victim() {
    local f
    rm -rf "$VICTIM"
    mkdir -p "$VICTIM/data" || kv_fail "cannot make $VICTIM"
    for f in kv9900.exe kv9900.exe.kvold kv9900.exe.kvnew changes.txt changes.txt.kvold secret.txt \
        data/euro.cfg data/euro.cfg.kvold data/euro.cfg.kvnew data/events_eng.cfg data/events_eng.cfg.kvold; do
        printf 'neighbour: %s\n' "$f" >"$VICTIM/$f"
    done
    chmod 755 "$VICTIM/kv9900.exe"
    chmod 444 "$VICTIM/secret.txt" "$VICTIM/kv9900.exe.kvold"
    chmod 600 "$VICTIM/data/euro.cfg"
    ln -s secret.txt "$VICTIM/secret-link.txt"
    ln -s ../secret.txt "$VICTIM/data/eng.lng"
    ln -s ../kv9900.exe.kvold "$VICTIM/data/fra.lng.kvold"
    ln -s /nonexistent/kvupdate "$VICTIM/data/ita.lng"
}

# write_journal FILE LOCATION LINE... - a journal as a run writes it: its header, LOCATION, the
# version found, then each LINE; "|" stands for a tab, @GAME@ and @VICTIM@ for those folders.
write_journal() {
    local file=$1 location=$2 line
    shift 2
    {
        printf 'kvupdate journal\nlocation\t%s\nversion\t%s\n' "$(expand "$location")" "$OLD_VERSION"
        for line in "$@"; do printf '%s\n' "$(expand "$line")"; done
    } >"$file"
}

# expand TEXT - TEXT with "|" a tab and @GAME@, @VICTIM@ the folders.
expand() {
    local text=${1//|/$'\t'}
    text=${text//@GAME@/$GAME}
    printf '%s' "${text//@VICTIM@/$VICTIM}"
}

# silent NAME [DIR] [ARG...] - "kvupdate -silent ARG..." in DIR (default the update folder),
# waited for (kv_run): its report in $KV_ARTIFACTS/NAME.out, its status in KV_STATUS.
silent() {
    local name=$1 dir=${2:-$UPDATE}
    shift $(($# < 2 ? $# : 2))
    kv_run "$name" "$dir" "$EXE" -silent "$@"
}

# expect_report NAME FILE - the run NAME printed exactly FILE, and nothing on standard error.
expect_report() {
    diff "$2" "$KV_ARTIFACTS/$1.out" >&2 || kv_fail "$1: the report differs from the expected one (- expected, + printed)"
    [ ! -s "$KV_ARTIFACTS/$1.err" ] || kv_fail "$1: standard error is not empty: $(head -n 5 "$KV_ARTIFACTS/$1.err")"
}

# update_report VERSION - the whole report of a run that updates the installation found at
# VERSION (the version's line cut at its first line break, as the report cuts every line).
update_report() {
    local found
    found=$(printf 'installation found: %s, installed version "%s"' "$GAME" "$1")
    printf '%s\n' "${found%%[$'\r\n']*}"
    kv_wizard_report "$GAME" "$1" / | grep '^replaced '
    printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
}

# expect_value FILE TEXT WHEN - the store's value FILE holds TEXT and its zero.
expect_value() {
    printf '%s\0' "$2" | cmp -s - "$1" ||
        kv_fail "$3: $(basename "$1") holds '$(tr '\0' '@' <"$1" 2>/dev/null)', expected '$2' and a zero"
}

# expect_no_journal WHEN - nothing of a run is left in the store: no Journal value, or an
# empty one.
expect_no_journal() {
    [ ! -e "$OWN/Journal" ] || [ ! -s "$OWN/Journal" ] || printf '\0' | cmp -s - "$OWN/Journal" ||
        kv_fail "$1: the store's Journal still names '$(tr '\0' '@' <"$OWN/Journal")'"
}

# expect_old WHEN VERSION - the installation is the old one exactly (every file, mode and
# folder as made; no journal) and the record holds VERSION at its location.
expect_old() {
    kv_wizard_entries "$GAME" | diff "$KV_TMP/template.txt" - >&2 ||
        kv_fail "$1: the installation is not the old one (- old, + now)"
    expect_value "$KEY/Version" "$2" "$1"
    expect_value "$KEY/Location" "$GAME" "$1"
}

# expect_new WHEN NEW - the installation is the new one: each of the eighteen files equals the
# one in NEW, readme.txt is untouched, every file keeps the installed one's mode and nothing
# else is there (no journal, no kept or new copy); the record holds the new version at its
# location, and no Journal value is left.
expect_new() {
    local when=$1 new=$2 f folder
    for f in "${KV_WIZARD_FILES[@]}"; do
        folder=$(kv_wizard_folder "$f")
        cmp -s "$new/$f" "$GAME/${folder:+$folder/}$f" ||
            kv_fail "$when: ${folder:+$folder/}$f is not the new file: $(cmp "$new/$f" "$GAME/${folder:+$folder/}$f" 2>&1 | head -n 1)"
    done
    cmp -s "$KV_TMP/old-readme.txt" "$GAME/readme.txt" || kv_fail "$when: readme.txt changed"
    (cd "$GAME" && find . -printf '%y %m %p\n' | LC_ALL=C sort) | diff "$KV_TMP/template-modes.txt" - >&2 ||
        kv_fail "$when: the installation holds other entries or modes than the old one (- old, + now)"
    expect_value "$KEY/Version" "$NEW_VERSION" "$when"
    expect_value "$KEY/Location" "$GAME" "$when"
    expect_no_journal "$when"
}

# expect_victim WHEN - the neighbouring folder is as it was before the run.
expect_victim() {
    kv_wizard_entries "$VICTIM" | diff "$KV_TMP/victim-before.txt" - >&2 ||
        kv_fail "$1: the run changed $VICTIM, outside the installation (- before, + after)"
}

# expect_update NAME [VERSION] - the run NAME (in the small update folder) completed: status
# 0, the whole report for VERSION (default the old version), the installation new, the
# neighbouring folder as it was.
expect_update() {
    kv_expect_status "$1" 0
    update_report "${2:-$OLD_VERSION}" >"$KV_TMP/$1.want"
    expect_report "$1" "$KV_TMP/$1.want"
    expect_new "$1" "$KV_WIZARD_NEW"
    expect_victim "$1"
}

# --- the installation, the updates and the neighbouring folder ---------------------------------
kv_wizard_game "$TEMPLATE"
kv_wizard_entries "$TEMPLATE" >"$KV_TMP/template.txt"
(cd "$TEMPLATE" && find . -printf '%y %m %p\n' | LC_ALL=C sort) >"$KV_TMP/template-modes.txt"
kv_wizard_update "$UPDATE" "" "$EXE"
fresh_game
fresh_victim
kv_wizard_entries "$VICTIM" >"$KV_TMP/victim-before.txt"
silent plain
expect_update plain
kv_log "the fixture: a plain run completes"

# --- 1. a pointer beside the package ------------------------------------------------------------
# name; the pointer's text; the journal's location; its lines. Followed, the run would put the
# neighbour's kept files back, delete its files, remove its kept and new copies, or delete
# the installation's executable.
POINTED=(
    "relative;../victim/kvupdate.kvjournal;@VICTIM@;step|/kv9900.exe|1;step|/data/euro.cfg|0;step|/data/fra.lng|1"
    "absolute;@VICTIM@/kvupdate.kvjournal;@VICTIM@;step|/kv9900.exe|1;step|/data/euro.cfg|0;step|/data/fra.lng|1"
    "absolute-committed;@VICTIM@/kvupdate.kvjournal;@VICTIM@;step|/kv9900.exe|1;step|/data/euro.cfg|1;recording;committed"
    "relative-naming-the-installation;../victim/kvupdate.kvjournal;@GAME@;step|/kv9900.exe|0;step|/data/euro.cfg|0"
)
for row in "${POINTED[@]}"; do
    IFS=';' read -r -a fields <<<"$row"
    name=pointer-${fields[0]}
    fresh_game
    fresh_victim
    write_journal "$VICTIM/kvupdate.kvjournal" "${fields[2]}" "${fields[@]:3}"
    printf '%s\n' "$(expand "${fields[1]}")" >"$UPDATE/update.kvpending"
    kv_wizard_entries "$VICTIM" >"$KV_TMP/victim-before.txt"
    kv_wizard_entries "$UPDATE" >"$KV_TMP/update-before.txt"
    silent "$name"
    expect_update "$name"
    kv_wizard_entries "$UPDATE" | diff "$KV_TMP/update-before.txt" - >&2 || kv_fail "$name: the update folder changed"
    rm -f "$UPDATE/update.kvpending"
    kv_log "$name: neither the pointer nor its journal was read; the update is in"
done

# --- 2. a journal in the installation that the program did not write ----------------------------
# refused NAME FIRST - a run over the installation as it is now ends with status 9, having
# changed nothing anywhere, and reports FIRST and that an administrator removes the journal.
# Once the journal is removed, a run completes, and what no journal accounts for any more
# (kept and new copies) is gone.
refused() {
    local name=$1 first=$2
    kv_wizard_entries_of "$GAME" "$UPDATE" "$VICTIM" "$STORE" >"$KV_TMP/$name-before.txt"
    silent "$name"
    kv_expect_status "$name" 9
    printf '%s\nnothing was changed; an administrator who has looked at it removes %s to go on\n' \
        "$first" "$JOURNAL" >"$KV_TMP/$name.want"
    expect_report "$name" "$KV_TMP/$name.want"
    kv_wizard_entries_of "$GAME" "$UPDATE" "$VICTIM" "$STORE" | diff "$KV_TMP/$name-before.txt" - >&2 ||
        kv_fail "$name: the refused run changed a file (- before, + after)"
    rm -f "$JOURNAL"
    expect_value "$KEY/Version" "$OLD_VERSION" "$name"
    silent "$name-removed"
    expect_update "$name-removed"
    kv_log "$name: refused with status 9, nothing touched; without the journal the update is in"
}

# name; the line refused; the journal's location; its lines after the version's.
PLANTED=(
    "another-folder;2;@VICTIM@;step|/kv9900.exe|1;step|/data/euro.cfg|0;step|/data/fra.lng|1"
    "another-folder-committed;2;@VICTIM@;step|/kv9900.exe|1;step|/data/euro.cfg|1;recording;committed"
    "another-folder-through-parent;2;@GAME@/../victim;step|/kv9900.exe|1"
    "parent-step;5;@GAME@;step|/kv9900.exe|1;step|/../victim/secret.txt|1"
    "parent-through-data;4;@GAME@;step|/data/../../victim/kv9900.exe|1"
    "parent-without-separator;4;@GAME@;step|../victim/data/euro.cfg|0"
    "absolute-outside;4;@GAME@;step|@VICTIM@/kv9900.exe|1"
    "absolute-inside;4;@GAME@;step|@GAME@/data/euro.cfg|0"
    "entry-twice;6;@GAME@;step|/kv9900.exe|1;step|/data/euro.cfg|1;step|/kv9900.exe|0"
    "entry-twice-committed;5;@GAME@;step|/data/euro.cfg|1;step|/data/euro.cfg|1;recording;committed"
    "windows-separators;4;@GAME@;step|\\data\\euro.cfg|1"
    "other-case;4;@GAME@;step|/KV9900.EXE|1"
    "readme-for-a-file;5;@GAME@;step|/changes.txt|1;readme|/changes.txt|readme_eng.txt"
    "unknown-line;5;@GAME@;step|/kv9900.exe|1;move|/kv9900.exe|@VICTIM@/kv9900.exe"
)
for row in "${PLANTED[@]}"; do
    IFS=';' read -r -a fields <<<"$row"
    name=journal-${fields[0]}
    fresh_game
    fresh_victim
    # What a journal would put back or remove: a kept copy and a new one.
    printf 'kept: kv9900.exe\n' >"$GAME/kv9900.exe.kvold"
    printf 'new: euro.cfg\n' >"$GAME/data/euro.cfg.kvnew"
    kv_wizard_entries "$VICTIM" >"$KV_TMP/victim-before.txt"
    write_journal "$JOURNAL" "${fields[2]}" "${fields[@]:3}"
    line=$(sed -n "${fields[1]}p" "$JOURNAL" | tr '\t' ' ')
    refused "$name" "refused before anything was touched: the journal $JOURNAL is not one this program wrote (line ${fields[1]}: \"$line\")"
done

# A link at the journal's name, to a journal in the neighbouring folder that names that folder.
fresh_game
fresh_victim
write_journal "$VICTIM/kvupdate.kvjournal" @VICTIM@ 'step|/kv9900.exe|1' 'step|/data/euro.cfg|0'
kv_wizard_entries "$VICTIM" >"$KV_TMP/victim-before.txt"
ln -s "$VICTIM/kvupdate.kvjournal" "$JOURNAL"
refused journal-link "refused before anything was touched: the journal $JOURNAL cannot be settled: a link stands at its name"

# The installation named another way is the installation: a journal of a run cut short there is
# settled (its kept copy put back) and the run completes.
for row in 'parent;@GAME@/../game' 'final-separator;@GAME@/'; do
    name=journal-location-${row%%;*}
    location=${row#*;}
    fresh_game
    fresh_victim
    kv_wizard_entries "$VICTIM" >"$KV_TMP/victim-before.txt"
    mv "$GAME/data/euro.cfg" "$GAME/data/euro.cfg.kvold"
    printf 'half written\n' >"$GAME/data/euro.cfg"
    write_journal "$JOURNAL" "$location" 'step|/kv9900.exe|1' 'step|/data/euro.cfg|1'
    silent "$name" "" -location="$NOWHERE"
    kv_expect_status "$name" 1
    expect_old "$name: settled" "$OLD_VERSION"
    expect_no_journal "$name: settled"
    silent "$name-update"
    expect_update "$name-update"
    kv_log "$name: '$(expand "$location")' is the installation; its journal was settled"
done

# --- 3. records the program did not write ---------------------------------------------------------
# record_case NAME STATUS VERSION LOCATION - with VERSION and LOCATION recorded, and a whole
# old installation at LOCATION, the run ends with STATUS: 0 the update is in and the new version
# recorded; 1 the game was not found and nothing anywhere changed.
record_case() {
    local name=record-$1 want=$2 version=$3 location=$4
    fresh_game "$version"
    fresh_victim
    kv_wizard_entries "$VICTIM" >"$KV_TMP/victim-before.txt"
    if [ "$location" != "$GAME" ]; then
        cp -a "$TEMPLATE" "$location" || kv_fail "$name: cannot make an installation at '$location'"
        record "$version" "$location"
    fi
    kv_wizard_entries_of "$GAME" "$location" "$UPDATE" "$VICTIM" "$STORE" >"$KV_TMP/$name-before.txt"
    silent "$name"
    if [ "$want" = 0 ]; then
        expect_update "$name" "$version"
    else
        kv_expect_status "$name" "$want"
        echo 'the game was not found (registry record or kv9900.exe missing)' >"$KV_TMP/$name.want"
        expect_report "$name" "$KV_TMP/$name.want"
        kv_wizard_entries_of "$GAME" "$location" "$UPDATE" "$VICTIM" "$STORE" | diff "$KV_TMP/$name-before.txt" - >&2 ||
            kv_fail "$name: the run changed a file (- before, + after)"
        rm -rf "$location"
    fi
    kv_log "$name: status $want"
}
record_case version-tab-line-break 0 $'Version 3.72\t(ENG)\nsecond line' "$GAME"
record_case version-percent 0 'Version 3.72 (ENG) 100%' "$GAME"
record_case version-escape-written 0 'Version 3.72 (ENG) %09%0A' "$GAME"
record_case version-escape-byte 0 $'\033[1mVersion 3.72 (ENG)' "$GAME"
record_case location-tab 1 "$OLD_VERSION" "$KV_TMP/game"$'\t'copy
record_case location-line-break 1 "$OLD_VERSION" "$KV_TMP/game"$'\n'copy
record_case location-escape 1 "$OLD_VERSION" "$KV_TMP/game"$'\033'copy

# --- a large package: a run lasts about a second --------------------------------------------------
# The third file, events_eng.cfg, of $BIG_SIZE (a hole in the source): while it is copied, the
# journal has three step lines.
NEW_LARGE=$KV_TMP/new-large
cp -a "$KV_WIZARD_NEW" "$NEW_LARGE" && truncate -s "$BIG_SIZE" "$NEW_LARGE/events_eng.cfg" ||
    kv_fail "cannot make the large update's files"
(cd "$NEW_LARGE" && timeout -k 5 120 "$EXE" -pack) >"$KV_ARTIFACTS/pack-large.out" 2>"$KV_ARTIFACTS/pack-large.err" ||
    kv_fail "packing the large update failed (stderr: $KV_ARTIFACTS/pack-large.err)"
mkdir -p "$LARGE" && mv "$NEW_LARGE/update.dat" "$LARGE/" && cp "$UPDATE"/readme_*.txt "$LARGE/" ||
    kv_fail "cannot make the large update folder"

# hold_run VERSION - starts "-silent" on the large package over a fresh installation recorded
# at VERSION and stops it (SIGSTOP) once its journal has three step lines: RUN its pid, STEPS
# the journal's step lines then. The run is then mid-way: its journal names the installation
# and the version found, the store's Journal names the installation, the new version is not
# being recorded.
hold_run() {
    local version=$1 deadline=$((SECONDS + 60)) escaped steps
    fresh_game "$version"
    fresh_victim
    kv_wizard_entries "$VICTIM" >"$KV_TMP/victim-before.txt"
    kv_native_start "$LARGE" "$EXE" -silent
    RUN=$KV_PID
    RUN_LOG=$KV_ARTIFACTS/run-${#KV_STARTED_PIDS[@]}.log
    until steps=$(grep -c '^step' "$JOURNAL" 2>/dev/null) && [ "$steps" -ge 3 ]; do
        kv_running "$RUN" || { sed 's/^/    /' "$RUN_LOG" >&2; kv_fail "the run ended before its journal had three step lines"; }
        [ "$SECONDS" -lt "$deadline" ] || kv_fail "no three step lines in $JOURNAL within 60 s"
        sleep 0.01
    done
    kill -STOP "$RUN" || kv_fail "cannot stop the run (pid $RUN)"
    STEPS=$(grep -c '^step' "$JOURNAL")
    ! grep -q '^recording' "$JOURNAL" || kv_fail "the run was recording its version before it was stopped"
    escaped=$(printf '%s' "$version" | sed 's/%/%25/g; s/\t/%09/g; s/\x1b/%1B/g' | sed -z 's/\n/%0A/g')
    printf 'kvupdate journal\nlocation\t%s\nversion\t%s\n' "$GAME" "$escaped" |
        cmp -s - <(head -n 3 "$JOURNAL") || kv_fail "the journal's first lines are not the run's: $(head -n 3 "$JOURNAL" | tr '\t\n' '|/')"
    expect_value "$OWN/Journal" "$GAME" "the stopped run"
    kv_log "the run (pid $RUN) stopped with $STEPS step lines in its journal"
}

# --- 4. a run killed part-way, its journal's last line cut short ----------------------------------
# name; the version recorded (TAB: one with a tab and a line break); the text appended, its
# last line without its line break ("^" a line break, @NEXT@ the entry the next step line
# names; acted on, a step "0" would delete that untouched file); the next run: "update"
# (-silent, which completes) or "settle" (-silent -location= a folder that does not exist:
# status 1, the old installation back exactly).
TAB_VERSION=$'Version 3.72\t(ENG)\nsecond line'
KILLED=(
    "cut-step;OLD;step|@NEXT@;update"
    "cut-step-at-its-end;OLD;step|@NEXT@|0;settle"
    "cut-committed;OLD;recording^committed;settle"
    "escaped-version;TAB;step|@NEXT@|0;update"
)
for row in "${KILLED[@]}"; do
    IFS=';' read -r -a fields <<<"$row"
    name=killed-${fields[0]}
    version=$OLD_VERSION
    [ "${fields[1]}" = TAB ] && version=$TAB_VERSION
    hold_run "$version"
    kill -KILL "$RUN"
    wait "$RUN" 2>/dev/null    # killed: its status says nothing
    [ "$(tail -c 1 "$JOURNAL" | od -An -c | tr -d ' ')" = '\n' ] || kv_fail "$name: the killed run's journal does not end with a line break"
    next=${KV_WIZARD_FILES[$STEPS]}
    folder=$(kv_wizard_folder "$next")
    cut=$(expand "${fields[2]}")
    cut=${cut//@NEXT@//${folder:+$folder/}$next}
    cut=${cut//^/$'\n'}
    printf '%s' "$cut" >>"$JOURNAL"
    cp "$JOURNAL" "$KV_ARTIFACTS/$name.kvjournal"
    case ${fields[3]} in
    update)
        silent "$name" "$LARGE"
        kv_expect_status "$name" 0
        update_report "$version" >"$KV_TMP/$name.want"
        expect_report "$name" "$KV_TMP/$name.want"
        expect_new "$name" "$NEW_LARGE"
        ;;
    settle)
        silent "$name" "$LARGE" -location="$NOWHERE"
        kv_expect_status "$name" 1
        echo "the game was not found in $NOWHERE" >"$KV_TMP/$name.want"
        expect_report "$name" "$KV_TMP/$name.want"
        expect_old "$name" "$version"
        expect_no_journal "$name"
        ;;
    *) kv_fail "$name: no next run '${fields[3]}'" ;;
    esac
    expect_victim "$name"
    kv_log "$name: killed after $STEPS steps, its journal settled by the next run (${fields[3]})"
done

# --- 5. a second update while one is at work ------------------------------------------------------
# name; the second run's directory (LARGE, UPDATE) and arguments after -silent. Were it to run,
# it would update the installation, or the neighbouring folder.
SECOND=(
    "same-package;LARGE"
    "small-package;UPDATE"
    "another-folder;UPDATE;-location=@VICTIM@"
    "another-language;LARGE;-lang=FRA"
)
hold_run "$OLD_VERSION"
kv_wizard_entries_of "$GAME" "$UPDATE" "$LARGE" "$VICTIM" "$STORE" >"$KV_TMP/held.txt"
for row in "${SECOND[@]}"; do
    IFS=';' read -r -a fields <<<"$row"
    name=second-${fields[0]}
    dir=$UPDATE
    [ "${fields[1]}" = LARGE ] && dir=$LARGE
    args=()
    for arg in "${fields[@]:2}"; do args+=("$(expand "$arg")"); done
    silent "$name" "$dir" "${args[@]}"
    kv_expect_status "$name" 6
    echo 'another update is running: nothing was changed' >"$KV_TMP/$name.want"
    expect_report "$name" "$KV_TMP/$name.want"
    kv_wizard_entries_of "$GAME" "$UPDATE" "$LARGE" "$VICTIM" "$STORE" | diff "$KV_TMP/held.txt" - >&2 ||
        kv_fail "$name: the second run changed a file while the first was at work (- before, + after)"
    kv_log "$name: status 6, nothing touched"
done
kill -CONT "$RUN"
kv_wait_exit 60 "$RUN"
[ "$KV_STATUS" -eq 0 ] || { sed 's/^/    /' "$RUN_LOG" >&2; kv_fail "the first run ended with status $KV_STATUS, expected 0"; }
update_report "$OLD_VERSION" | diff - "$RUN_LOG" >&2 || kv_fail "the first run's report is not the whole update's (- expected, + printed)"
expect_new "the first run" "$NEW_LARGE"
expect_victim "the first run"
kv_log "let go, the first run completed"

kv_log "all checks passed"
exit 0
