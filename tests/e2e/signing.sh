# Signed packages for the end-to-end tests, made and taken apart with openssl as README.md
# shows: the bytes a signature covers, the signature block, a byte flipped. Sourced after
# lib.sh (kv_fail, KV_TMP).

KV_SIGN_LABEL='kvupdate package signature 1'
KV_TRAILER=620
KV_BLOCK=116

# kv_fingerprint VAR PUBLIC - VAR is the SHA-256 of the public key's DER SubjectPublicKeyInfo,
# in hex.
kv_fingerprint() {
    local sum
    mkdir -p "$KV_TMP/signing" || kv_fail "cannot make $KV_TMP/signing"
    openssl pkey -pubin -in "$2" -outform DER -out "$KV_TMP/signing/key.der" || kv_fail "openssl cannot read $2"
    sum=$(sha256sum "$KV_TMP/signing/key.der")
    printf -v "$1" '%s' "${sum%% *}"
}

# kv_u32_bytes N - N as four little-endian bytes.
kv_u32_bytes() {
    local n=$1
    printf '%b' "$(printf '\\%03o\\%03o\\%03o\\%03o' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))"
}

# kv_hex_bytes HEX - the bytes HEX spells.
kv_hex_bytes() {
    printf '%b' "$(printf '%s' "$1" | sed 's/../\\x&/g')"
}

# kv_flip FILE OFFSET - invert the byte at OFFSET.
kv_flip() {
    local byte
    byte=$(od -An -v -t u1 -j "$2" -N 1 "$1" | tr -d ' ')
    [ -n "$byte" ] || kv_fail "$1 has no byte $2"
    printf '%b' "\\0$(printf '%03o' $((byte ^ 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none ||
        kv_fail "cannot change byte $2 of $1"
}

# kv_signed_bytes UNSIGNED VERSION OUT - the bytes a signature covers for the unsigned package:
# the label's line, the version's line, the package's trailer (its last 620 bytes).
kv_signed_bytes() {
    { printf '%s\n%s\n' "$KV_SIGN_LABEL" "$2"; tail -c "$KV_TRAILER" "$1"; } >"$3"
}

# kv_openssl_sign UNSIGNED PRIVATE PUBLIC VERSION OUT - OUT is the unsigned package and a block
# around openssl's signature with PRIVATE over its signed bytes for VERSION, the signer named
# by PUBLIC's fingerprint.
kv_openssl_sign() {
    local unsigned=$1 private=$2 public=$3 version=$4 out=$5 work=$KV_TMP/signing n signer
    kv_fingerprint signer "$public"
    kv_signed_bytes "$unsigned" "$version" "$work/signed.bin"
    openssl dgst -sha256 -sign "$private" -out "$work/sig.der" "$work/signed.bin" ||
        kv_fail "openssl cannot sign with $private"
    n=$(stat -c %s "$work/sig.der")
    cp "$work/sig.der" "$work/field" && truncate -s 72 "$work/field" || kv_fail "cannot pad the signature"
    {
        cat "$unsigned"
        printf 'KVSG'
        kv_hex_bytes "$signer"
        kv_u32_bytes "$n"
        cat "$work/field"
        kv_u32_bytes "$KV_BLOCK"
    } >"$out"
    [ "$(stat -c %s "$out")" -eq $(($(stat -c %s "$unsigned") + KV_BLOCK)) ] ||
        kv_fail "the block made for $out is not $KV_BLOCK bytes"
}
