#!/bin/bash
# Signed packages and the Windows program built with the test maker keys, under Wine, started
# as an administrator's script starts it: the Wine loader run directly and waited for, no
# display.
#
#   bash tests/e2e/wine_signed.sh <kvupdate_testkeys.exe> <fonts dir> <native kvupdate> [keys dir]
#
# The keys dir (tests/keys by default) holds the two test maker keys built into the program,
# maker_a.pem/.pub and maker_b.pem/.pub. The wizard tests' fixture (wizard_common.sh): an
# installation at C:\Games\KV9900 whose values, Version 3.72 (ENG) and Location, are in the
# registry's 32-bit view; update folders with the readme files and the fonts, each with its
# own update.dat: packed and signed with maker_a by the native program ("-pack -sign"),
# unsigned, signed by a key the native program made ("-keygen"), maker_a's with the
# signature's last byte changed, maker_a's signature made by openssl for Version 3.72, and
# maker_b's made by openssl for Version 3.73.
# 1. "-silent" refuses the unsigned, the other key's, the changed and the older package: status
#    5, the report saying why, no file replaced; the installation and every update folder are
#    file for file as before, and the 32-bit view still holds Version 3.72 and the Location.
# 2. "-verify -key=C:\keys\maker_a.pub" on maker_a's package names maker_a's kv_fingerprint (as
#    openssl computes it) and takes it (status 0); "-verify -key=C:\keys\maker_b.pub" does not
#    (status 5); "-verify" alone takes it with the program's own keys, and takes as well a
#    package whose maker_b signature openssl made (the maker's next key, and a signature not
#    made by this program).
# 3. The Windows program makes no keys and signs nothing: "-keygen=x" and "-pack -sign=..." end
#    with status 2, say where keys are made and signing is done, and write nothing.
# 4. "-silent" takes maker_a's package: status 0, the whole report, the eighteen new files, the
#    new version in the 32-bit view.
# The program may be the win64 or the win32 build; kv_wine_for picks the loader, and skips
# (77) a 32-bit program on a machine that cannot run one.
# Exit status 77 when Wine, openssl or an input is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/signing.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init wine_signed

EXE=$1
FONTS=$2
NATIVE=$3
KEYS=${4:-$(dirname "$0")/../keys}
if [ -z "$EXE" ] || [ -z "$FONTS" ] || [ -z "$NATIVE" ]; then
    echo "usage: $0 <kvupdate_testkeys.exe> <fonts dir> <native kvupdate> [keys dir]" >&2
    exit 2
fi
kv_require wine wineserver openssl sha256sum od dd truncate cmp diff
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build the win64 or win32 preset)"
[ -x "$NATIVE" ] || kv_skip "no program at $NATIVE (build the native preset)"
kv_require_fonts "$FONTS" "win64 or win32"
for key in maker_a.pem maker_a.pub maker_b.pem maker_b.pub; do
    [ -f "$KEYS/$key" ] || kv_skip "no $key in $KEYS"
done
KEYS=$(cd "$KEYS" && pwd)
kv_absolute EXE NATIVE
kv_wine_for "$EXE"
unset DISPLAY WAYLAND_DISPLAY

OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
OLDER_PACKAGE_VERSION='Version 3.72 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
LOCATION='C:\Games\KV9900'
WORK=$KV_TMP/work
mkdir -p "$WORK" || kv_fail "cannot make $WORK"

# native_pack PRIVATE OUT - the native maker's "-pack -sign=PRIVATE" over the eighteen new files.
native_pack() {
    kv_run "pack-$(basename "$1")" "$KV_WIZARD_NEW" "$NATIVE" -pack "-sign=$1"
    kv_expect_status "pack-$(basename "$1")" 0
    mv "$KV_WIZARD_NEW/update.dat" "$2" || kv_fail "-pack -sign=$1 left no update.dat"
}

# folder NAME PACKAGE - an update folder NAME: the readme files and fonts, and PACKAGE as update.dat.
folder() {
    cp -r "$UPDATE" "$KV_TMP/$1" && cp "$2" "$KV_TMP/$1/update.dat" || kv_fail "cannot make the update folder $1"
}

# report NAME - the run's standard output without carriage returns.
report() {
    tr -d '\r' <"$KV_ARTIFACTS/$1.out" >"$KV_TMP/$1.report"
}

# has_line NAME LINE - the run's report holds LINE.
has_line() {
    grep -Fxq -- "$2" "$KV_TMP/$1.report" ||
        kv_fail "$1: the report has no line '$2': $(tr '\n' '|' <"$KV_TMP/$1.report")"
}

# listing - every file of the installation, the update folders and the keys folder.
listing() {
    local dir
    for dir in "$GAME" "$KV_TMP"/folder-* "$WINEPREFIX/drive_c/keys"; do
        printf '== %s\n' "$dir"
        kv_wizard_listing "$dir"
    done
}

# --- the prefix, the installation, the keys and the packages ---------------------------------
kv_make_prefix
GAME=$WINEPREFIX/drive_c/Games/KV9900
kv_wizard_game "$GAME"
UPDATE=$KV_TMP/update
kv_wizard_update "$UPDATE" "$FONTS" "$NATIVE"
kv_wine_reg_set "$KEY" Version "$OLD_VERSION" /reg:32
kv_wine_reg_set "$KEY" Location "$LOCATION" /reg:32
mkdir -p "$WINEPREFIX/drive_c/keys" && cp "$KEYS/maker_a.pub" "$KEYS/maker_b.pub" "$KEYS/maker_a.pem" "$WINEPREFIX/drive_c/keys/" ||
    kv_fail "cannot copy the keys into the prefix"
kv_fingerprint FP_A "$KEYS/maker_a.pub"
kv_fingerprint FP_B "$KEYS/maker_b.pub"

kv_run native-keygen "$WORK" "$NATIVE" -keygen=other
kv_expect_status native-keygen 0
kv_fingerprint FP_OTHER "$WORK/other.pub"
native_pack "$KEYS/maker_a.pem" "$WORK/signed.dat"
native_pack "$WORK/other" "$WORK/other-key.dat"
cp "$WORK/signed.dat" "$WORK/signature-byte.dat"
SIGNED_SIZE=$(stat -c %s "$WORK/signed.dat")
N=$(od -An -v -t u4 -j $((SIGNED_SIZE - 116 + 36)) -N 4 --endian=little "$WORK/signed.dat" | tr -d ' ')
# The signature's last byte, the end of s: the DER stays well formed, the value is wrong.
kv_flip "$WORK/signature-byte.dat" $((SIGNED_SIZE - 116 + 40 + N - 1))
kv_openssl_sign "$UPDATE/update.dat" "$KEYS/maker_a.pem" "$KEYS/maker_a.pub" "$OLDER_PACKAGE_VERSION" "$WORK/older.dat"
kv_openssl_sign "$UPDATE/update.dat" "$KEYS/maker_b.pem" "$KEYS/maker_b.pub" "$NEW_VERSION" "$WORK/maker-b.dat"
folder folder-signed "$WORK/signed.dat"
folder folder-maker-b "$WORK/maker-b.dat"
for case in unsigned other-key signature-byte older; do
    if [ "$case" = unsigned ]; then folder "folder-$case" "$UPDATE/update.dat"; else folder "folder-$case" "$WORK/$case.dat"; fi
done
mkdir -p "$WINEPREFIX/drive_c/scratch" && cp "$KV_WIZARD_NEW"/* "$WINEPREFIX/drive_c/scratch/" ||
    kv_fail "cannot make C:\\scratch"
listing >"$KV_TMP/before.txt"
kv_wizard_listing "$WINEPREFIX/drive_c/scratch" >"$KV_TMP/scratch-before.txt"
kv_wizard_listing "$KV_TMP/folder-signed" >"$KV_TMP/signed-before.txt"
kv_wizard_check_record "before the runs" "$OLD_VERSION" "$LOCATION"

# --- 1. the packages refused ---------------------------------------------------------------------
# case; the line the report must hold.
NOT_HOLD="refused before anything was touched: the signature of update.dat by $FP_A does not hold for these bytes and \"$NEW_VERSION\""
REFUSALS=(
    "unsigned;refused before anything was touched: update.dat is not signed, and this kvupdate takes only packages signed by its keys"
    "other-key;refused before anything was touched: update.dat is signed by $FP_OTHER, a key this kvupdate does not take"
    "signature-byte;$NOT_HOLD"
    "older;$NOT_HOLD"
)
for row in "${REFUSALS[@]}"; do
    IFS=';' read -r case line <<<"$row"
    name=refused-$case
    kv_run "$name" "$KV_TMP/folder-$case" "$KV_WINE" "$EXE" -silent -lang=ENG
    kv_expect_status "$name" 5
    report "$name"
    has_line "$name" "$line"
    ! grep -E '^(replaced|version recorded|update completed)' "$KV_TMP/$name.report" >&2 ||
        kv_fail "$name: the refused run reported progress"
    listing | diff "$KV_TMP/before.txt" - >&2 || kv_fail "$name: the refused run changed a file (- before, + after)"
    kv_log "$name: status 5, '${line#refused before anything was touched: }', nothing touched"
done
kv_wizard_check_record "after the refused runs" "$OLD_VERSION" "$LOCATION"

# --- 2. -verify with a key given, and with the program's own -------------------------------------
# name; the update folder; the switch after -verify; status; the signer's fingerprint; the line
# the report must hold. maker_b's package, signed by openssl, is the one a maker signs after
# moving to the program's second key.
VERIFY=(
    "verify-maker-a;signed;-key=C:\\keys\\maker_a.pub;0;$FP_A;the signature holds for \"$NEW_VERSION\": the key given takes this package"
    "verify-maker-b;signed;-key=C:\\keys\\maker_b.pub;5;$FP_A;the key given does not take packages signed by $FP_A"
    "verify-built-in;signed;;0;$FP_A;the signature holds for \"$NEW_VERSION\": this kvupdate takes this package"
    "verify-built-in-openssl-maker-b;maker-b;;0;$FP_B;the signature holds for \"$NEW_VERSION\": this kvupdate takes this package"
)
for row in "${VERIFY[@]}"; do
    IFS=';' read -r name case switch status signer line <<<"$row"
    kv_run "$name" "$KV_TMP/folder-$case" "$KV_WINE" "$EXE" -verify ${switch:+"$switch"}
    kv_expect_status "$name" "$status"
    report "$name"
    has_line "$name" 'update.dat is whole'
    has_line "$name" "update.dat is signed by $signer"
    has_line "$name" "$line"
    kv_log "$name: status $status, '$line'"
done
listing | diff "$KV_TMP/before.txt" - >&2 || kv_fail "-verify changed a file (- before, + after)"

# --- 3. no keys made and nothing signed on Windows ----------------------------------------------
# name; the switches; the line the report must hold.
CANNOT=(
    "windows-keygen;-keygen=x;this kvupdate cannot make keys: use the Linux kvupdate, or openssl as README.md shows"
    "windows-pack-sign;-pack -sign=C:\\keys\\maker_a.pem;this kvupdate cannot sign: sign with the Linux kvupdate, or with openssl as README.md shows"
)
for row in "${CANNOT[@]}"; do
    IFS=';' read -r name switches line <<<"$row"
    # shellcheck disable=SC2086 # the switches are words
    kv_run "$name" "$WINEPREFIX/drive_c/scratch" "$KV_WINE" "$EXE" $switches
    kv_expect_status "$name" 2
    report "$name"
    has_line "$name" "$line"
    kv_wizard_listing "$WINEPREFIX/drive_c/scratch" | diff "$KV_TMP/scratch-before.txt" - >&2 ||
        kv_fail "$name: the run wrote in C:\\scratch (- before, + after)"
    kv_log "$name: status 2, '$line', nothing written"
done
listing | diff "$KV_TMP/before.txt" - >&2 || kv_fail "a run without keys changed a file (- before, + after)"

# --- 4. the package maker_a signed ----------------------------------------------------------------
kv_run update "$KV_TMP/folder-signed" "$KV_WINE" "$EXE" -silent -lang=ENG
kv_expect_status update 0
report update
{
    kv_wizard_report "$LOCATION" "$OLD_VERSION" "\\"
    printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
} | diff - "$KV_TMP/update.report" >&2 || kv_fail "update: the report differs from the expected one (- expected, + printed)"
kv_wizard_check_game "$GAME"
kv_wizard_listing "$KV_TMP/folder-signed" | diff "$KV_TMP/signed-before.txt" - >&2 ||
    kv_fail "update: the update folder changed (something left beside the package?)"
kv_wizard_check_record "after the update" "$NEW_VERSION" "$LOCATION"

kv_log "all checks passed"
exit 0
