# shellcheck shell=bash
# The typical update run's fixture and checks, shared by wine_wizard.sh and native_wizard.sh.
# Source it after lib.sh and kv_init:
#
#   kv_wizard_game DIR [quick-start]    installation at the old version
#   kv_wizard_update DIR FONTS NATIVE   update folder: update.dat, readme files, fonts
#                                       (none when FONTS is empty)
#   kv_wizard_atlas KVATLAS FONTS VERSION [PAGE...]   pages, and the layout of page 0 (and
#                                       of each PAGE) in English
#   kv_wizard_button KIND ID [PAGE]     centre of that widget on page 0 (or PAGE)
#   kv_wizard_check_game DIR            the eighteen files are the new ones, no quick-start
#                                       file and nothing else left over
#   kv_wizard_listing DIR               every file and folder with its mode, size and checksum
#   kv_wizard_entries DIR               the same, links not followed and each with its target
#   kv_wizard_entries_of DIR...         kv_wizard_entries of each folder under its name
#   kv_wizard_damage PACKAGE NAME       one byte in the middle of entry NAME changed
#   kv_wizard_report LOCATION VERSION SEPARATOR   a silent run's report up to its last file
#   kv_wizard_fresh_game DIR VERSION LOCATION   under Wine: the installation made anew, as an
#                                       installer leaves it there, and recorded
#   kv_wizard_check_record WHEN VERSION LOCATION   under Wine: the game's Version and Location
#                                       in the registry's 32-bit view, nothing of the vendor's
#                                       in the 64-bit view
#
# Variables set here (read them, do not assign them):
#   KV_WIZARD_NEW     folder with the eighteen new files as packed
#   KV_WIZARD_ATLAS   folder with kvatlas's page-<page>-<language>.png
#   KV_WIZARD_X, KV_WIZARD_Y   what kv_wizard_button found

# The eighteen files in package order, each with its folder in the installation ("" for the
# top, "data" for the data folder).
KV_WIZARD_FILES=(kv9900.exe euro.cfg events_eng.cfg events_fra.cfg events_ita.cfg events_por.cfg
    events_nor.cfg events_spa.cfg events_swe.cfg eng.lng esp.lng fra.lng ita.lng nor.lng
    por.lng swe.lng language.ldb changes.txt)
KV_WIZARD_NEW=
KV_WIZARD_ATLAS=
KV_WIZARD_X=
KV_WIZARD_Y=

# kv_wizard_folder NAME - the file's folder inside the installation.
kv_wizard_folder() {
    case $1 in
    kv9900.exe | changes.txt) printf '' ;;
    *) printf 'data' ;;
    esac
}

# kv_wizard_game DIR [quick-start] - an installation at 3.72: the eighteen old files and
# readme.txt, with "quick-start" also two quick-start files (qstart/*.qst), which make the
# wizard ask whether to delete them before the completed page. The old files are longer than
# the new ones (a replacement that kept an old tail shows) and kv9900.exe is read-only, as an
# installer may leave it.
kv_wizard_game() {
    local dir=$1 quick=${2:-} f folder
    mkdir -p "$dir/data" || kv_fail "cannot make the installation in $dir"
    for f in "${KV_WIZARD_FILES[@]}"; do
        folder=$(kv_wizard_folder "$f")
        { printf 'Kickvale 99/00 3.72: %s\r\n' "$f"; head -c 3000 /dev/zero | tr '\0' 'o'; } \
            >"$dir/${folder:+$folder/}$f"
    done
    head -c 90000 /dev/urandom >"$dir/kv9900.exe"
    chmod a-w "$dir/kv9900.exe"
    printf 'Kickvale 99/00 readme\r\n' >"$dir/readme.txt"
    cp "$dir/readme.txt" "$KV_TMP/old-readme.txt"
    [ "$quick" = quick-start ] || return 0
    mkdir -p "$dir/qstart" || kv_fail "cannot make $dir/qstart"
    for f in league cup; do printf 'quick start %s\r\n' "$f" >"$dir/qstart/$f.qst"; done
}

# kv_wizard_update DIR FONTS NATIVE - the update folder: update.dat packed by the native
# program (NATIVE -pack, without a display, in a folder of its own, so that the update folder
# holds the package and not the loose files), the seven readme files and the fonts (none when
# FONTS is empty: a run without a window needs none).
# kv9900.exe spans more than one 64 KiB copy chunk, euro.cfg holds the bytes a text-mode copy
# would change (CR LF, a lone LF, Ctrl-Z, NUL, high bytes), events_nor.cfg is empty.
kv_wizard_update() {
    local dir=$1 fonts=$2 native=$3 f i=0 language status
    KV_WIZARD_NEW=$KV_TMP/new
    mkdir -p "$KV_WIZARD_NEW" "$dir" || kv_fail "cannot make the update folder $dir"
    head -c 70001 /dev/urandom >"$KV_WIZARD_NEW/kv9900.exe"
    printf 'line one\r\nline two\nend\032after ctrl-z\000nul\377\200\r\r\n' >"$KV_WIZARD_NEW/euro.cfg"
    : >"$KV_WIZARD_NEW/events_nor.cfg"
    for f in "${KV_WIZARD_FILES[@]}"; do
        i=$((i + 1))
        [ -e "$KV_WIZARD_NEW/$f" ] && continue
        { printf 'Kickvale 99/00 3.73: %s\r\n' "$f"; for _ in $(seq "$i"); do printf ' %d\r\n' "$i"; done; } \
            >"$KV_WIZARD_NEW/$f"
    done
    (cd "$KV_WIZARD_NEW" && env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 30 "$native" -pack) \
        >"$KV_ARTIFACTS/pack.out" 2>"$KV_ARTIFACTS/pack.err"
    status=$?
    [ "$status" -eq 0 ] && [ -s "$KV_WIZARD_NEW/update.dat" ] ||
        kv_fail "packing the update: status $status, no update.dat (stderr: $KV_ARTIFACTS/pack.err)"
    mv "$KV_WIZARD_NEW/update.dat" "$dir/update.dat"
    for language in eng esp fra ita nor por sve; do
        printf 'Kickvale 99/00 3.73 readme (%s)\r\n' "$language" >"$dir/readme_$language.txt"
    done
    [ -z "$fonts" ] || cp "$fonts"/*.fnt "$dir/" || kv_fail "cannot copy the fonts from $fonts"
}

# kv_wizard_atlas KVATLAS FONTS VERSION [PAGE...] - every page as the program draws it with
# these fonts and VERSION as the installed version, into KV_WIZARD_ATLAS, and the widgets of
# page 0 in English into $KV_WIZARD_ATLAS/layout-0.txt; of each PAGE likewise into
# layout-PAGE.txt (kvatlas prints one page's widgets a run, so each takes a run of its own).
kv_wizard_atlas() {
    local atlas=$1 fonts=$2 version=$3 page out status
    shift 3
    KV_WIZARD_ATLAS=$KV_TMP/atlas
    mkdir -p "$KV_WIZARD_ATLAS"
    for page in 0 "$@"; do
        out=$KV_WIZARD_ATLAS
        [ "$page" = 0 ] || out=$KV_TMP/atlas-$page
        mkdir -p "$out"
        "$atlas" --version "$version" --layout "$page" 0 "$out" "$fonts" \
            >"$out/out.txt" 2>"$KV_ARTIFACTS/atlas-$page.err"
        status=$?
        # Status 1 only reports texts too wide or paragraph lines dropped; the pages are written
        # all the same.
        [ "$status" -le 1 ] ||
            kv_fail "kvatlas failed with status $status (stderr: $KV_ARTIFACTS/atlas-$page.err)"
        grep '^slot ' "$out/out.txt" >"$KV_WIZARD_ATLAS/layout-$page.txt"
        cp "$KV_WIZARD_ATLAS/layout-$page.txt" "$KV_ARTIFACTS/"
    done
}

# kv_wizard_button KIND ID [PAGE] - KV_WIZARD_X, KV_WIZARD_Y: the centre of the widget of that
# kind and id on page PAGE (default 0; KIND_LANGUAGE is 1, its id the language; KIND_EXIT is
# 3), from kvatlas's layout.
kv_wizard_button() {
    local want_kind=$1 want_id=$2 page=${3:-0} tag slot kind id x y width height text
    while read -r tag slot kind id x y width height text; do
        [ "$tag" = slot ] && [ "$kind" = "$want_kind" ] && [ "$id" = "$want_id" ] || continue
        KV_WIZARD_X=$((x + width / 2))
        KV_WIZARD_Y=$((y + height / 2))
        kv_log "page $page, slot $slot '$text': ${width}x$height at ($x,$y), clicking ($KV_WIZARD_X,$KV_WIZARD_Y)"
        return 0
    done <"$KV_WIZARD_ATLAS/layout-$page.txt"
    kv_fail "page $page has no widget of kind $want_kind with id $want_id (layout: $KV_ARTIFACTS/layout-$page.txt)"
}

# kv_wizard_check_game DIR - every one of the eighteen files in the installation equals the
# one packed; readme.txt is untouched; there is no quick-start file (none was made, or the
# wizard deleted them) and no temporary file.
kv_wizard_check_game() {
    local dir=$1 f folder path left
    for f in "${KV_WIZARD_FILES[@]}"; do
        folder=$(kv_wizard_folder "$f")
        path=$dir/${folder:+$folder/}$f
        [ -f "$path" ] || kv_fail "the installation has no ${folder:+$folder/}$f after the update"
        cmp -s "$KV_WIZARD_NEW/$f" "$path" ||
            kv_fail "${folder:+$folder/}$f is not the new file: $(cmp "$KV_WIZARD_NEW/$f" "$path" 2>&1 | head -n 1)"
    done
    cmp -s "$KV_TMP/old-readme.txt" "$dir/readme.txt" || kv_fail "the update changed readme.txt"
    left=$(find "$dir" -name '*.qst' | head -n 5)
    [ -z "$left" ] || kv_fail "quick-start files are left: $left"
    left=$(find "$dir" -name '*.kvnew' | head -n 5)
    [ -z "$left" ] || kv_fail "temporary files left in the installation: $left"
    left=$(find "$dir" -type f | wc -l)
    [ "$left" -eq 19 ] ||
        kv_fail "the installation holds $left files, not the eighteen and readme.txt: $(find "$dir" -type f)"
    kv_log "the eighteen files are the new ones; readme.txt unchanged; no quick-start or temporary file"
}

# kv_wizard_listing DIR - every file and folder under DIR with its permissions, size and
# checksum, one a line in a fixed order: two listings are equal when nothing was written,
# added, removed or made writable.
kv_wizard_listing() {
    (cd "$1" && find . -printf '%y %m %s %p\n' | sort -k 4 &&
        find . -type f -print0 | sort -z | xargs -0 -r cksum)
}

# kv_wizard_damage PACKAGE NAME - invert the byte in the middle of entry NAME's data in
# PACKAGE (an update.dat kv_wizard_update packed): the header, the sizes and the trailer stay
# as they were; only that entry's digest no longer fits. NAME must not be the empty file.
kv_wizard_damage() {
    local package=$1 name=$2 f offset=72 size byte
    for f in "${KV_WIZARD_FILES[@]}"; do
        [ "$f" = "$name" ] && break
        offset=$((offset + $(stat -c %s "$KV_WIZARD_NEW/$f")))
    done
    size=$(stat -c %s "$KV_WIZARD_NEW/$name") && [ "$size" -gt 0 ] ||
        kv_fail "no entry $name with data to damage"
    offset=$((offset + size / 2))
    byte=$(od -An -v -t u1 -j "$offset" -N 1 "$package" | tr -d ' ')
    printf '%b' "\\0$(printf '%03o' $((byte ^ 255)))" |
        dd of="$package" bs=1 seek="$offset" conv=notrunc status=none ||
        kv_fail "cannot change byte $offset of $package"
    kv_log "$(basename "$package"): byte $offset, in the middle of $name, changed from $byte to $((byte ^ 255))"
}

# kv_wizard_report LOCATION VERSION SEPARATOR - the lines a silent run reports on the
# installation at LOCATION with VERSION installed, up to its last replaced file: where the
# game was found, then each of the eighteen files with its folder, joined by SEPARATOR ("/"
# on Linux, a backslash on Windows), and its place in the package.
kv_wizard_report() {
    local location=$1 version=$2 separator=$3 f folder i=0
    printf 'installation found: %s, installed version "%s"\n' "$location" "$version"
    for f in "${KV_WIZARD_FILES[@]}"; do
        i=$((i + 1))
        folder=$(kv_wizard_folder "$f")
        printf 'replaced %s%s (%d of %d)\n' "${folder:+$folder$separator}" "$f" "$i" "${#KV_WIZARD_FILES[@]}"
    done
}

# kv_wizard_fresh_game DIR VERSION LOCATION - under Wine: the installation at DIR made anew
# (kv_wizard_game), recorded with VERSION and LOCATION in the registry's 32-bit view. Its
# kv9900.exe is executable: Wine gives a file the execute bits where it can be read when it
# makes it or a rename gives it a program's name (.exe), and takes them when a rename takes
# that name from it; so the kv9900.exe an installer leaves under Wine has them, and a run that
# moves it aside and puts it back leaves it as it was.
kv_wizard_fresh_game() {
    local key='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
    chmod -R u+w "$1" 2>/dev/null
    rm -rf "$1" || kv_fail "cannot remove the installation $1"
    kv_wizard_game "$1"
    chmod a+x "$1/kv9900.exe" || kv_fail "cannot make $1/kv9900.exe executable"
    kv_wine_reg_set "$key" Version "$2" /reg:32
    kv_wine_reg_set "$key" Location "$3" /reg:32
}

# kv_wizard_check_record WHEN VERSION LOCATION - Version and Location in the 32-bit view are
# VERSION and LOCATION, and the 64-bit view has no key of the game's vendor.
kv_wizard_check_record() {
    local when=$1 got key='HKLM\Software\Brightfold Ltd\Kickvale 99-00' vendor='HKLM\Software\Brightfold Ltd'
    set -- Version "$2" Location "$3"
    while [ "$#" -ge 2 ]; do
        got=$(kv_wine_reg_value "$key" "$1" /reg:32)
        [ "$got" = "$2" ] || kv_fail "$when: $1 in the 32-bit view is '$got', expected '$2'"
        shift 2
    done
    kv_wine_reg_missing "$vendor" /reg:64 ||
        kv_fail "$when: the 64-bit view has $vendor: $(tr -d '\r' <"$KV_ARTIFACTS/reg-query.txt" | head -n 8)"
    kv_log "$when: Version and Location in the 32-bit view as expected, nothing in the 64-bit view"
}

# kv_wizard_entries DIR - every entry under DIR with its type, mode, size and link target, then
# every file's checksum: two such lists are equal when nothing was written, added, removed,
# re-linked or given another mode.
kv_wizard_entries() {
    (cd "$1" && find . -printf '%y %m %s %p -> %l\n' | LC_ALL=C sort &&
        find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r cksum)
}

# kv_wizard_entries_of DIR... - kv_wizard_entries of each folder under its name ("(none)" for
# one that is not there).
kv_wizard_entries_of() {
    local dir
    for dir in "$@"; do
        printf '== %s\n' "$dir"
        if [ -e "$dir" ]; then kv_wizard_entries "$dir"; else echo '(none)'; fi
    done
}
