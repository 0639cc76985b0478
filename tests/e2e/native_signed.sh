#!/bin/bash
# Signed packages between the Linux programs and openssl: keys, signatures and the keyed
# program's "-silent" as an administrator's script runs it.
#
#   bash tests/e2e/native_signed.sh <kvupdate> <kvupdate_testkeys> [keys dir]
#
# kvupdate has no keys; kvupdate_testkeys has the two test maker keys (the keys dir,
# tests/keys by default, holds them: maker_a.pem/.pub, maker_b.pem/.pub) built in. The wizard
# tests' fixture (wizard_common.sh) without fonts: an installation at Version 3.72 (ENG)
# recorded in a registry store of the test's own (KVUPDATE_REGISTRY), an update folder with
# update.dat and the readme files; every "-silent" is waited for.
# 1. "-keygen=FILE" writes files openssl reads as a private key (mode 600) and a public key,
#    and prints "fingerprint <hex>", the SHA-256 of the public key's DER as openssl writes it;
#    a second "-keygen" to the same name ends with status 5 and leaves both files as they were.
# 2. "-pack -sign=maker_a.pem" writes the unsigned package and a 116-byte block after it:
#    "KVSG", maker_a's fingerprint, the signature's length, the signature padded with zero
#    bytes to 72, the length 116. openssl verifies that signature with maker_a.pub over the
#    signed bytes put together here: the label line, the new version's line, the trailer.
# 3. A block made here around openssl's own signature (maker_b, over the same bytes of an
#    unsigned package) is taken by kvupdate_testkeys.
# 4. kvupdate_testkeys refuses with status 5, its report saying why, and leaves the
#    installation, the update folder and the registry store entry for entry as they were:
#    an unsigned package; one signed by a key it does not have; one byte changed in a file, in
#    the header, in the trailer or in the signature; a file changed with the trailer's digest
#    and checksum made to match it, so that only the signature tells; a package signed by
#    maker_a for Version 3.72.
# 5. Packages it takes install the update (status 0, the whole report, the eighteen new files,
#    the new version recorded): maker_a's by the native maker and maker_b's by openssl for
#    kvupdate_testkeys, a maker moving from one key to the next; the unsigned one and one signed
#    by an unknown key for kvupdate, which takes any whole package.
# Some twenty runs, a few seconds.
# Exit status 77 when a program or openssl is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/signing.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init native_signed

EXE=$1
KEYED=$2
KEYS=${3:-$(dirname "$0")/../keys}
if [ -z "$EXE" ] || [ -z "$KEYED" ]; then
    echo "usage: $0 <kvupdate> <kvupdate_testkeys> [keys dir]" >&2
    exit 2
fi
kv_require openssl sha256sum od dd truncate cmp diff find
[ -x "$EXE" ] || kv_skip "no program at $EXE (build the native preset)"
[ -x "$KEYED" ] || kv_skip "no program at $KEYED (build the native preset)"
for key in maker_a.pem maker_a.pub maker_b.pem maker_b.pub; do
    [ -f "$KEYS/$key" ] || kv_skip "no $key in $KEYS"
done
KEYS=$(cd "$KEYS" && pwd)
kv_absolute EXE KEYED
unset DISPLAY WAYLAND_DISPLAY
umask 022

OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
OLDER_PACKAGE_VERSION='Version 3.72 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'

GAME=$KV_TMP/game
TEMPLATE=$KV_TMP/template
UPDATE=$KV_TMP/update
PACKAGES=$KV_TMP/packages
export KVUPDATE_REGISTRY=$KV_TMP/registry
STORE=$KVUPDATE_REGISTRY/Software
KEY=$STORE/Brightfold\ Ltd/Kickvale\ 99-00
OWN=$STORE/kvupdate
mkdir -p "$PACKAGES" "$KV_TMP/work" || kv_fail "cannot make $PACKAGES"

# fresh_game - the installation at the old version again, recorded, and no Journal value.
fresh_game() {
    rm -rf "$GAME" && cp -a "$TEMPLATE" "$GAME" || kv_fail "cannot make the installation $GAME"
    mkdir -p "$KEY" && printf '%s\0' "$OLD_VERSION" >"$KEY/Version" && printf '%s\0' "$GAME" >"$KEY/Location" ||
        kv_fail "cannot write the registry store in $KVUPDATE_REGISTRY"
    rm -f "$OWN/Journal"
}

# u32 FILE OFFSET - the little-endian 32-bit number at OFFSET.
u32() {
    od -An -v -t u4 -j "$2" -N 4 --endian=little "$1" | tr -d ' '
}

# maker_sign PRIVATE OUT - "-pack -sign=PRIVATE" by the native maker over the eighteen new files.
maker_sign() {
    kv_run "pack-$(basename "$1")" "$KV_WIZARD_NEW" "$EXE" -pack "-sign=$1"
    kv_expect_status "pack-$(basename "$1")" 0
    mv "$KV_WIZARD_NEW/update.dat" "$2" || kv_fail "-pack -sign=$1 left no update.dat"
}

# expect_value FILE TEXT WHEN - the store's value FILE holds TEXT and its zero.
expect_value() {
    printf '%s\0' "$2" | cmp -s - "$1" ||
        kv_fail "$3: $(basename "$1") holds '$(tr '\0' '@' <"$1" 2>/dev/null)', expected '$2' and a zero"
}

# The whole report of a run that updates the installation.
update_report() {
    kv_wizard_report "$GAME" "$OLD_VERSION" /
    printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
}

# --- the installation, the unsigned update, the keys ------------------------------------------
kv_wizard_game "$TEMPLATE"
kv_wizard_update "$UPDATE" "" "$EXE"
cp "$UPDATE/update.dat" "$PACKAGES/unsigned.dat"
UNSIGNED_SIZE=$(stat -c %s "$PACKAGES/unsigned.dat")
kv_fingerprint FP_A "$KEYS/maker_a.pub"

# --- 1. -keygen --------------------------------------------------------------------------------
MINE=$KV_TMP/mine
mkdir -p "$MINE"
kv_run keygen "$MINE" "$EXE" -keygen=other
kv_expect_status keygen 0
openssl pkey -in "$MINE/other" -noout 2>"$KV_ARTIFACTS/openssl-private.err" ||
    kv_fail "openssl does not read the private key: $(head -n 3 "$KV_ARTIFACTS/openssl-private.err")"
openssl pkey -pubin -in "$MINE/other.pub" -noout 2>"$KV_ARTIFACTS/openssl-public.err" ||
    kv_fail "openssl does not read the public key: $(head -n 3 "$KV_ARTIFACTS/openssl-public.err")"
openssl pkey -in "$MINE/other" -text -noout | grep -q 'NIST CURVE: P-256' || kv_fail "the key is not on P-256"
[ "$(stat -c %a "$MINE/other")" = 600 ] || kv_fail "the private key has mode $(stat -c %a "$MINE/other"), not 600"
kv_fingerprint FP_OTHER "$MINE/other.pub"
grep -Fxq "fingerprint $FP_OTHER" "$KV_ARTIFACTS/keygen.out" ||
    kv_fail "-keygen did not print 'fingerprint $FP_OTHER': $(tr '\n' '|' <"$KV_ARTIFACTS/keygen.out")"
kv_wizard_entries "$MINE" >"$KV_TMP/mine-before.txt"
kv_run keygen-again "$MINE" "$EXE" -keygen=other
kv_expect_status keygen-again 5
kv_wizard_entries "$MINE" | diff "$KV_TMP/mine-before.txt" - >&2 || kv_fail "a second -keygen changed the key files"
kv_log "-keygen: openssl reads both files, mode 600, the kv_fingerprint openssl's; a second one refused, nothing changed"

# --- 2. the native maker's signature, checked by openssl ---------------------------------------
maker_sign "$KEYS/maker_a.pem" "$PACKAGES/maker-a.dat"
grep -Fxq "update.dat built, signed by $FP_A for \"$NEW_VERSION\"" "$KV_ARTIFACTS/pack-maker_a.pem.out" ||
    kv_fail "-pack -sign did not report maker_a's fingerprint: $(tr '\n' '|' <"$KV_ARTIFACTS/pack-maker_a.pem.out")"
SIGNED=$PACKAGES/maker-a.dat
[ "$(stat -c %s "$SIGNED")" -eq $((UNSIGNED_SIZE + KV_BLOCK)) ] || kv_fail "the signed package is not the unsigned one and $KV_BLOCK bytes"
cmp -s -n "$UNSIGNED_SIZE" "$PACKAGES/unsigned.dat" "$SIGNED" ||
    kv_fail "the signed package does not begin with the unsigned package's bytes"
head -c "$UNSIGNED_SIZE" "$SIGNED" >"$KV_TMP/work/a-unsigned.dat"
[ "$(tail -c "$KV_BLOCK" "$SIGNED" | head -c 4)" = KVSG ] || kv_fail "the block does not begin with KVSG"
[ "$(tail -c "$KV_BLOCK" "$SIGNED" | od -An -v -t x1 -j 4 -N 32 | tr -d ' \n')" = "$FP_A" ] ||
    kv_fail "the block does not name maker_a's fingerprint"
N=$(u32 "$SIGNED" $((UNSIGNED_SIZE + 36)))
[ "$N" -ge 8 ] && [ "$N" -le 72 ] || kv_fail "the signature's length is $N"
[ "$(u32 "$SIGNED" $((UNSIGNED_SIZE + 112)))" = "$KV_BLOCK" ] || kv_fail "the block does not end with its length $KV_BLOCK"
[ -z "$(tail -c "$KV_BLOCK" "$SIGNED" | tail -c +$((41 + N)) | head -c $((72 - N)) | tr -d '\0')" ] ||
    kv_fail "the signature field is not zero after the signature's $N bytes"
tail -c "$KV_BLOCK" "$SIGNED" | tail -c +41 | head -c "$N" >"$KV_TMP/work/maker-sig.der"
kv_signed_bytes "$KV_TMP/work/a-unsigned.dat" "$NEW_VERSION" "$KV_TMP/work/maker-signed.bin"
openssl dgst -sha256 -verify "$KEYS/maker_a.pub" -signature "$KV_TMP/work/maker-sig.der" \
    "$KV_TMP/work/maker-signed.bin" >"$KV_ARTIFACTS/openssl-verify.out" 2>&1 ||
    kv_fail "openssl does not verify the maker's signature: $(cat "$KV_ARTIFACTS/openssl-verify.out")"
kv_log "-pack -sign: the unsigned package and a block; openssl verifies its $N-byte signature with maker_a.pub"

# --- the packages of the runs --------------------------------------------------------------------
kv_openssl_sign "$PACKAGES/unsigned.dat" "$KEYS/maker_b.pem" "$KEYS/maker_b.pub" "$NEW_VERSION" "$PACKAGES/maker-b-openssl.dat"
maker_sign "$MINE/other" "$PACKAGES/other-key.dat"
kv_openssl_sign "$PACKAGES/unsigned.dat" "$KEYS/maker_a.pem" "$KEYS/maker_a.pub" "$OLDER_PACKAGE_VERSION" "$PACKAGES/older.dat"
for case in file header trailer signature rewritten; do cp "$SIGNED" "$PACKAGES/$case.dat"; done
kv_wizard_damage "$PACKAGES/file.dat" fra.lng
kv_flip "$PACKAGES/header.dat" 1
kv_flip "$PACKAGES/trailer.dat" $((UNSIGNED_SIZE - KV_TRAILER + 4 + 5 * 32 + 7))
# The signature's last byte, the end of s: the DER stays well formed, the value is wrong.
kv_flip "$PACKAGES/signature.dat" $((UNSIGNED_SIZE + 40 + N - 1))
# fra.lng changed and its digest and the trailer's checksum written to match: a whole package
# whose signature alone no longer holds.
rewrite() {
    local package=$1 name=fra.lng f i=0 offset=72 trailer digest sum
    for f in "${KV_WIZARD_FILES[@]}"; do
        [ "$f" = "$name" ] && break
        offset=$((offset + $(stat -c %s "$KV_WIZARD_NEW/$f")))
        i=$((i + 1))
    done
    kv_flip "$package" $((offset + 3))
    digest=$(dd if="$package" bs=1 skip="$offset" count="$(stat -c %s "$KV_WIZARD_NEW/$name")" status=none | sha256sum)
    trailer=$((UNSIGNED_SIZE - KV_TRAILER))
    kv_hex_bytes "${digest%% *}" | dd of="$package" bs=1 seek=$((trailer + 4 + i * 32)) conv=notrunc status=none
    sum=$(dd if="$package" bs=1 skip="$trailer" count=616 status=none | sha256sum)
    kv_hex_bytes "${sum:0:8}" | dd of="$package" bs=1 seek=$((trailer + 616)) conv=notrunc status=none
}
rewrite "$PACKAGES/rewritten.dat"
# Whole to the checks without keys: only the signature can tell it was changed.
cp "$PACKAGES/rewritten.dat" "$UPDATE/update.dat"
kv_run rewritten-whole "$UPDATE" "$EXE" -verify
kv_expect_status rewritten-whole 0
grep -Fxq 'update.dat is whole' "$KV_ARTIFACTS/rewritten-whole.out" ||
    kv_fail "the rewritten package is not whole to -verify: $(tr '\n' '|' <"$KV_ARTIFACTS/rewritten-whole.out")"

# --- 4. what kvupdate_testkeys refuses -----------------------------------------------------------
# name; package; the line the report must hold.
NOT_HOLD="refused before anything was touched: the signature of update.dat by $FP_A does not hold for these bytes and \"$NEW_VERSION\""
DAMAGED='refused before anything was touched: update.dat or a file of the update is missing or damaged'
REFUSALS=(
    "unsigned;unsigned.dat;refused before anything was touched: update.dat is not signed, and this kvupdate takes only packages signed by its keys"
    "other-key;other-key.dat;refused before anything was touched: update.dat is signed by $FP_OTHER, a key this kvupdate does not take"
    "file-byte;file.dat;$DAMAGED"
    "header-byte;header.dat;$DAMAGED"
    "trailer-byte;trailer.dat;$DAMAGED"
    "signature-byte;signature.dat;$NOT_HOLD"
    "rewritten-trailer;rewritten.dat;$NOT_HOLD"
    "older-version;older.dat;$NOT_HOLD"
)
for row in "${REFUSALS[@]}"; do
    IFS=';' read -r name package line <<<"$row"
    name=refused-$name
    fresh_game
    cp "$PACKAGES/$package" "$UPDATE/update.dat" || kv_fail "cannot put $package in place"
    kv_wizard_entries_of "$GAME" "$UPDATE" "$STORE" >"$KV_TMP/$name-before.txt"
    kv_run "$name" "$UPDATE" "$KEYED" -silent
    kv_expect_status "$name" 5
    grep -Fxq -- "$line" "$KV_ARTIFACTS/$name.out" ||
        kv_fail "$name: the report has no line '$line': $(tr '\n' '|' <"$KV_ARTIFACTS/$name.out")"
    ! grep -q '^replaced ' "$KV_ARTIFACTS/$name.out" || kv_fail "$name: the report names a file replaced"
    kv_wizard_entries_of "$GAME" "$UPDATE" "$STORE" | diff "$KV_TMP/$name-before.txt" - >&2 ||
        kv_fail "$name: the refused run changed a file (- before, + after)"
    expect_value "$KEY/Version" "$OLD_VERSION" "$name"
    kv_log "$name: status 5, '${line#refused before anything was touched: }', nothing touched"
done

# --- 3., 5. what each program takes ---------------------------------------------------------------
update_report >"$KV_TMP/update.want"
# name; program; package.
TAKEN=(
    "keyed-maker-a;$KEYED;maker-a.dat"
    "keyed-openssl-maker-b;$KEYED;maker-b-openssl.dat"
    "unkeyed-unsigned;$EXE;unsigned.dat"
    "unkeyed-other-key;$EXE;other-key.dat"
)
for row in "${TAKEN[@]}"; do
    IFS=';' read -r name program package <<<"$row"
    fresh_game
    cp "$PACKAGES/$package" "$UPDATE/update.dat" || kv_fail "cannot put $package in place"
    kv_run "$name" "$UPDATE" "$program" -silent
    kv_expect_status "$name" 0
    diff "$KV_TMP/update.want" "$KV_ARTIFACTS/$name.out" >&2 || kv_fail "$name: the report differs (- expected, + printed)"
    kv_wizard_check_game "$GAME"
    expect_value "$KEY/Version" "$NEW_VERSION" "$name"
    expect_value "$KEY/Location" "$GAME" "$name"
    kv_log "$name: $(basename "$program") took $package: the update is in, the new version recorded"
done

kv_log "all checks passed"
exit 0
