#!/usr/bin/env bash
# Builds a release of kvupdate in one command:
#
#   bash scripts/release.sh
#
# - the 32-bit Windows program (the one players get) with the makers' package keys built in,
#   and its fonts; the Linux program, the makers' packer and signer;
# - kvupdate.exe signed with Authenticode (SHA-256) by osslsigncode;
# - build/release/ (or KV_RELEASE_DIR) holding the programs, the fonts, README.md and
#   SHA256SUMS, and one zip of them named with the version.
#
# Settings, all from the environment:
#   KV_PACKAGE_KEYS    the makers' public keys (PEM, P-256, ';'-separated), as the build takes
#                      them; without them the program takes any whole package, and this says so
#   KV_SIGN_PFX        the code-signing certificate and its private key (PKCS#12)
#   KV_SIGN_PASS       a file holding the PFX's password (never the password itself)
#   KV_SIGN_TIMESTAMP  a timestamp server's URL (RFC 3161), when given
#   KV_RELEASE_DIR     where the release goes (build/release)
#   KV_RELEASE_BUILD   where it is built (build/release-build)
#   KV_RELEASE_WIN64   1: also build and sign the 64-bit program, into $KV_RELEASE_DIR/win64/
#                      (for tests; it is not part of the zip)
# Without KV_SIGN_PFX a throwaway self-signed certificate is made for this run: the program is
# test-signed, the zip is named so, and the certificate (never its key) is left in
# $KV_RELEASE_DIR/test-signing/ so that a test can check the signature against it.
# Keys and passwords are read from their files by openssl and osslsigncode themselves: they
# never enter the repository, a log, the release or the zip.
set -eu
cd "$(dirname "$0")/.."
source_dir=$(pwd)

release=${KV_RELEASE_DIR:-$source_dir/build/release}
builds=${KV_RELEASE_BUILD:-$source_dir/build/release-build}
keys=${KV_PACKAGE_KEYS:-}
say() { echo "release: $*"; }
fail() {
  echo "release: FAILED: $*" >&2
  exit 1
}
loudly() {
  echo "release: ************************************************************************" >&2
  for line in "$@"; do echo "release: *** $line" >&2; done
  echo "release: ************************************************************************" >&2
}

for tool in cmake osslsigncode openssl sha256sum; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (bash scripts/install-deps.sh installs it)"
done
version=$(sed -n 's/^#define UPDATE_VERSION "Version \([0-9.]*\) .*/\1/p' src/engine/version.h)
[ -n "$version" ] || fail "no version in src/engine/version.h"

# A private folder for what must not outlive the run (a throwaway key and its password).
private=$(mktemp -d)
chmod 700 "$private"
trap 'rm -rf "$private"' EXIT

# --- the signing certificate --------------------------------------------------------------------
pfx=${KV_SIGN_PFX:-}
pass=${KV_SIGN_PASS:-}
test_signed=no
if [ -z "$pfx" ]; then
  test_signed=yes
  pfx=$private/test-signing.pfx
  pass=$private/test-signing.pass
  openssl rand -hex 24 >"$pass"
  openssl req -x509 -newkey rsa:3072 -sha256 -days 30 -nodes -keyout "$private/test-signing.key" \
    -out "$private/test-signing.crt" -subj "/CN=kvupdate test signing (not trusted)/O=Brightfold Ltd" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -addext "basicConstraints=critical,CA:FALSE" >/dev/null 2>&1 || fail "openssl could not make a test certificate"
  openssl pkcs12 -export -out "$pfx" -inkey "$private/test-signing.key" -in "$private/test-signing.crt" \
    -passout "file:$pass" >/dev/null 2>&1 || fail "openssl could not make the test certificate's PFX"
  loudly "No KV_SIGN_PFX: kvupdate.exe is signed with a THROWAWAY SELF-SIGNED certificate." \
    "Windows will not trust it. This release is for testing only and its zip is named so."
else
  [ -f "$pfx" ] || fail "KV_SIGN_PFX names no file: $pfx"
  [ -n "$pass" ] && [ -f "$pass" ] || fail "KV_SIGN_PASS must name the file that holds the PFX's password"
fi

# --- the builds -----------------------------------------------------------------------------------
if [ -z "$keys" ]; then
  loudly "No KV_PACKAGE_KEYS: the program is built without package keys and takes any whole package," \
    "signed or not. Give the makers' public keys to have it take only their packages."
fi
# build PRESET DIR TARGET... - a clean configuration of the preset in DIR with the release's keys.
build() {
  local preset=$1 dir=$2
  shift 2
  say "building $preset in $dir"
  cmake --preset "$preset" -B "$dir" -DCMAKE_BUILD_TYPE=Release "-DKV_PACKAGE_KEYS=$keys" >"$private/configure.log" 2>&1 ||
    { cat "$private/configure.log" >&2; fail "cmake could not configure $preset"; }
  cmake --build "$dir" --target "$@" -j 2 >"$private/build.log" 2>&1 ||
    { tail -n 40 "$private/build.log" >&2; fail "the $preset build failed"; }
}
build win32 "$builds/win32" kvupdate kv_fonts
build native "$builds/native" kvupdate
[ "${KV_RELEASE_WIN64:-0}" = 1 ] && build win64 "$builds/win64" kvupdate kv_fonts

# --- signing --------------------------------------------------------------------------------------
# sign IN OUT - Authenticode, SHA-256, with the certificate; the timestamp server when given.
sign() {
  local args=(sign -pkcs12 "$pfx" -readpass "$pass" -h sha256 -n "Kickvale 99/00 Update" -in "$1" -out "$2")
  [ -n "${KV_SIGN_TIMESTAMP:-}" ] && args+=(-ts "$KV_SIGN_TIMESTAMP")
  rm -f "$2"
  osslsigncode "${args[@]}" >"$private/sign.log" 2>&1 || { cat "$private/sign.log" >&2; fail "osslsigncode could not sign $1"; }
}

# --- the release folder -----------------------------------------------------------------------------
rm -rf "$release"
mkdir -p "$release/fonts"
sign "$builds/win32/kvupdate.exe" "$release/kvupdate.exe"
cp "$builds/win32/fonts/"*.fnt "$release/fonts/"
cp "$builds/native/kvupdate" "$release/kvupdate"
cp README.md "$release/README.md"
(cd "$release" && sha256sum kvupdate.exe kvupdate README.md fonts/*.fnt >SHA256SUMS)
name=kvupdate-$version
[ "$test_signed" = yes ] && name=$name-TEST-SIGNED
(cd "$release" && cmake -E tar cf "$name.zip" --format=zip kvupdate.exe kvupdate README.md SHA256SUMS fonts)
if [ "${KV_RELEASE_WIN64:-0}" = 1 ]; then
  mkdir -p "$release/win64/fonts"
  sign "$builds/win64/kvupdate.exe" "$release/win64/kvupdate.exe"
  cp "$builds/win64/fonts/"*.fnt "$release/win64/fonts/"
fi
if [ "$test_signed" = yes ]; then
  mkdir -p "$release/test-signing"
  cp "$private/test-signing.crt" "$release/test-signing/certificate.pem"
fi
say "version $version: $release/$name.zip"
(cd "$release" && sed 's/^/release:   /' SHA256SUMS)
[ "$test_signed" = yes ] && loudly "TEST-SIGNED release: do not give it to players."
exit 0
