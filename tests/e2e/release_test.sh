#!/bin/bash
# The release as a maker makes it and a player gets it: scripts/release.sh run with the test
# makers' keys and no certificate (so with a throwaway self-signed one), then its outputs
# checked and run.
#
#   bash tests/e2e/release_test.sh 64|32
#
# 1. The release folder holds kvupdate.exe (32-bit), the Linux kvupdate, the fonts, README.md,
#    SHA256SUMS and kvupdate-<version>-TEST-SIGNED.zip with the same files; `sha256sum -c`
#    passes, and fails once a byte of a released file is changed.
# 2. `osslsigncode verify` with the throwaway certificate as the trusted root passes on the
#    released kvupdate.exe (and on the 64-bit one signed the same way), and fails once one byte
#    of the program is flipped. No private key or password is left in the release folder, the
#    zip or the script's output.
# 3. Under Wine, the released Windows program (64: the 64-bit one signed the same way; 32: the
#    32-bit one players get, where this machine runs 32-bit programs) checks and installs a
#    package that the released Linux maker packed and signed with a test maker's key:
#    "-verify" takes it (0) and "-silent" updates the installation (0, the new files and
#    version); an unsigned package is refused (5).
# Exit status 77 when a tool is missing or the 32-bit program cannot run here (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

BITS=$1
case $BITS in
64) kv_init release ;;
32) kv_init release32 ;;
*)
    echo "usage: $0 64|32" >&2
    exit 2
    ;;
esac
kv_require cmake osslsigncode openssl sha256sum wine wineserver cmp od diff
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
KEYS=$SOURCE/tests/keys
if [ "$BITS" = 32 ]; then
    bash "$SOURCE/scripts/runs-i386.sh" 2>/dev/null || kv_skip "this machine does not run 32-bit programs"
fi
unset DISPLAY WAYLAND_DISPLAY

# --- 1. the release --------------------------------------------------------------------------------
RELEASE=$KV_TMP/release
kv_log "scripts/release.sh (a few minutes: the win32, win64 and native builds)"
KV_RELEASE_DIR=$RELEASE KV_RELEASE_BUILD=$KV_TMP/builds KV_RELEASE_WIN64=1 \
    KV_PACKAGE_KEYS="$KEYS/maker_a.pub;$KEYS/maker_b.pub" \
    bash "$SOURCE/scripts/release.sh" >"$KV_ARTIFACTS/release.log" 2>&1 ||
    { tail -n 30 "$KV_ARTIFACTS/release.log" >&2; kv_fail "scripts/release.sh failed"; }
grep -q 'THROWAWAY SELF-SIGNED' "$KV_ARTIFACTS/release.log" || kv_fail "the release did not say it is test-signed"
VERSION=$(sed -n 's/^#define UPDATE_VERSION "Version \([0-9.]*\) .*/\1/p' "$SOURCE/src/engine/version.h")
ZIP=$RELEASE/kvupdate-$VERSION-TEST-SIGNED.zip
[ -f "$ZIP" ] || kv_fail "no $ZIP: $(ls "$RELEASE")"
for f in kvupdate.exe kvupdate README.md SHA256SUMS fonts/arial_narrow_10.fnt; do
    [ -f "$RELEASE/$f" ] || kv_fail "the release has no $f"
done
[ "$(kv_pe_machine "$RELEASE/kvupdate.exe")" = 014c ] || kv_fail "the released kvupdate.exe is not the 32-bit program"
mkdir -p "$KV_TMP/unzipped"
(cd "$KV_TMP/unzipped" && cmake -E tar xf "$ZIP") || kv_fail "cmake cannot unpack $ZIP"
(cd "$RELEASE" && find kvupdate.exe kvupdate README.md SHA256SUMS fonts -type f | sort) >"$KV_TMP/released.txt"
(cd "$KV_TMP/unzipped" && find . -type f | sed 's|^\./||' | sort) >"$KV_TMP/zipped.txt"
diff "$KV_TMP/released.txt" "$KV_TMP/zipped.txt" >&2 || kv_fail "the zip does not hold the released files (- released, + zipped)"
while read -r f; do
    cmp -s "$RELEASE/$f" "$KV_TMP/unzipped/$f" || kv_fail "the zip's $f is not the released one"
done <"$KV_TMP/released.txt"
(cd "$RELEASE" && sha256sum -c --quiet SHA256SUMS) >&2 || kv_fail "SHA256SUMS does not check"
cp -r "$RELEASE" "$KV_TMP/changed"
printf 'x' >>"$KV_TMP/changed/README.md"
! (cd "$KV_TMP/changed" && sha256sum -c --quiet SHA256SUMS) >/dev/null 2>&1 || kv_fail "SHA256SUMS checks a changed README.md"
# Nothing secret anywhere: no private key, no PKCS#12, no password file.
! grep -rlE 'PRIVATE KEY' "$RELEASE" "$KV_ARTIFACTS/release.log" >&2 || kv_fail "a private key was left in the release or the log"
! find "$RELEASE" -name '*.pfx' -o -name '*.p12' -o -name '*.pass' -o -name '*.key' | grep . >&2 ||
    kv_fail "key material was left in the release"
kv_log "the release: the files, the zip, SHA256SUMS checked; nothing secret left"

# --- 2. the signatures --------------------------------------------------------------------------------
CERT=$RELEASE/test-signing/certificate.pem
for exe in "$RELEASE/kvupdate.exe" "$RELEASE/win64/kvupdate.exe"; do
    osslsigncode verify -CAfile "$CERT" -in "$exe" >"$KV_ARTIFACTS/verify.log" 2>&1 ||
        { cat "$KV_ARTIFACTS/verify.log" >&2; kv_fail "osslsigncode verify refuses $exe"; }
    grep -q 'Signature verification: ok' "$KV_ARTIFACTS/verify.log" || kv_fail "no verified signature on $exe"
    flipped=$KV_TMP/flipped.exe
    cp "$exe" "$flipped"
    # A byte in the middle of the program's code, well before the signature.
    at=$(($(stat -c %s "$exe") / 3))
    byte=$(od -An -tu1 -j "$at" -N1 "$flipped" | tr -d ' ')
    printf '%b' "\\0$(printf '%03o' $((byte ^ 255)))" | dd of="$flipped" bs=1 seek="$at" conv=notrunc status=none
    ! osslsigncode verify -CAfile "$CERT" -in "$flipped" >"$KV_ARTIFACTS/verify-flipped.log" 2>&1 ||
        kv_fail "osslsigncode verify takes $exe with byte $at flipped"
    kv_log "$(basename "$(dirname "$exe")")/kvupdate.exe: the signature holds; with byte $at flipped it does not"
done

# --- 3. the released programs at work under Wine -------------------------------------------------------------
if [ "$BITS" = 64 ]; then EXE=$RELEASE/win64/kvupdate.exe FONTS=$RELEASE/win64/fonts; else EXE=$RELEASE/kvupdate.exe FONTS=$RELEASE/fonts; fi
kv_wine_for "$EXE"
kv_make_prefix
OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
GAME=$WINEPREFIX/drive_c/Games/KV9900
kv_wizard_game "$GAME"
UPDATE=$KV_TMP/update
kv_wizard_update "$UPDATE" "$FONTS" "$RELEASE/kvupdate"
cp "$UPDATE/update.dat" "$KV_TMP/unsigned.dat"
kv_run pack "$KV_WIZARD_NEW" "$RELEASE/kvupdate" -pack "-sign=$KEYS/maker_a.pem"
kv_expect_status pack 0
mv "$KV_WIZARD_NEW/update.dat" "$UPDATE/update.dat" || kv_fail "the released maker left no update.dat"
cp "$EXE" "$UPDATE/kvupdate.exe"
kv_wine_reg_set "$KEY" Version "$OLD_VERSION" /reg:32
kv_wine_reg_set "$KEY" Location 'C:\Games\KV9900' /reg:32

kv_run verify "$UPDATE" "$KV_WINE" "$UPDATE/kvupdate.exe" -verify
kv_expect_status verify 0
grep -q 'this kvupdate takes this package' "$KV_ARTIFACTS/verify.out" || kv_fail "-verify did not take the maker's package"
cp "$UPDATE/update.dat" "$KV_TMP/signed.dat"
cp "$KV_TMP/unsigned.dat" "$UPDATE/update.dat"
kv_run unsigned "$UPDATE" "$KV_WINE" "$UPDATE/kvupdate.exe" -silent -lang=ENG
kv_expect_status unsigned 5
cp "$KV_TMP/signed.dat" "$UPDATE/update.dat"
kv_run update "$UPDATE" "$KV_WINE" "$UPDATE/kvupdate.exe" -silent -lang=ENG
kv_expect_status update 0
tr -d '\r' <"$KV_ARTIFACTS/update.out" | grep -qx 'update completed' || kv_fail "the update did not report its end"
kv_wizard_check_game "$GAME"
kv_wizard_check_record "after the update" "$NEW_VERSION" 'C:\Games\KV9900'
kv_log "the released $KV_WINE_BITS-bit program took the released maker's signed package, refused an unsigned one, and updated the game"

kv_log "all checks passed"
exit 0
