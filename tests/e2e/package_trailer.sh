#!/usr/bin/env bash
# Prints the trailer a package ends with, worked out from the files with sha256sum:
#
#   bash tests/e2e/package_trailer.sh <header file: the package's first 72 bytes> <folder> <file>...
#
# "KVSH", the SHA-256 of each file in the order given, the SHA-256 of the header, the length
# 620 as four little-endian bytes, and the first four bytes of the SHA-256 of all that.
set -eu
header=$1 folder=$2
shift 2

# bytes HEX - the bytes a hex text spells.
bytes() { printf '%b' "$(printf '%s' "$1" | sed 's/../\\x&/g')"; }

work=$(mktemp)
trap 'rm -f "$work"' EXIT
{
    printf 'KVSH'
    for f in "$@"; do bytes "$(sha256sum <"$folder/$f" | cut -c1-64)"; done
    bytes "$(sha256sum <"$header" | cut -c1-64)"
    bytes 6c020000
} >"$work"
cat "$work"
bytes "$(sha256sum <"$work" | cut -c1-8)"
