#!/usr/bin/env bash
# Whether this machine runs 32-bit (i386) Linux programs, which 32-bit Wine needs. Some
# kernels refuse them ("Exec format error"); installing wine32 on such a machine breaks
# `wine` for 64-bit programs too, so the answer decides what install-deps.sh installs and
# whether the wine32 tests run.
#
#   bash scripts/runs-i386.sh      status 0: it does; 1: it does not (the reason on stderr)
#
# The test program is written here, byte by byte, so no compiler is needed: a 96-byte
# static i386 ELF whose only work is the system call exit(42).
set -u

dir=$(mktemp -d "${TMPDIR:-/tmp}/kv-i386.XXXXXX") || { echo "runs-i386: mktemp failed" >&2; exit 1; }
trap 'rm -rf "$dir"' EXIT
probe=$dir/exit42

# ELF header (52 bytes): 32-bit, little-endian, version 1; an executable for i386, entry
# 0x08048054 (just after the headers); one program header at offset 52, 32 bytes long.
# Program header: PT_LOAD of the whole 96-byte file at 0x08048000, readable and executable.
# Code at offset 84: mov eax, 1 (exit); mov ebx, 42; int 0x80.
printf '\177ELF\001\001\001\000\000\000\000\000\000\000\000\000' >"$probe"
printf '\002\000\003\000\001\000\000\000\124\200\004\010\064\000\000\000' >>"$probe"
printf '\000\000\000\000\000\000\000\000\064\000\040\000\001\000\000\000' >>"$probe"
printf '\000\000\000\000' >>"$probe"
printf '\001\000\000\000\000\000\000\000\000\200\004\010\000\200\004\010' >>"$probe"
printf '\140\000\000\000\140\000\000\000\005\000\000\000\000\020\000\000' >>"$probe"
printf '\270\001\000\000\000\273\052\000\000\000\315\200' >>"$probe"
chmod +x "$probe"

if [ "$(stat -c %s "$probe")" -ne 96 ]; then
    echo "runs-i386: the test program came out $(stat -c %s "$probe") bytes long, not 96" >&2
    exit 1
fi
"$probe" 2>"$dir/err"
status=$?
if [ "$status" -eq 42 ]; then
    exit 0
fi
echo "runs-i386: a 32-bit program ended with status $status, not 42: $(head -c 200 "$dir/err")" >&2
exit 1
