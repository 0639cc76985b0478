# shellcheck shell=bash
# A table of rows for the end-to-end tests, every row run and the failing ones listed at the
# end, and the eighteen files the command-line tests pack. Source it after lib.sh and
# wizard_common.sh:
#
#   kv_packing_fixture DIR     the eighteen files, each of its own length (kv9900.exe longer
#                              than one 64 KiB copy chunk, events_nor.cfg empty)
#   kv_leftovers DIR           the names in DIR other than the eighteen files and update.dat
#   kv_row NAME CHECK ARG...   runs CHECK ARG... as the row NAME; a failure is recorded, and
#                              the function KV_ROW_SETTLE names, when set, is run after it
#   kv_row_fail TEXT...        in a check: says why the row fails; returns 1
#   kv_rows_done               fails the test, naming them, when any row failed
#
# Variables (read them, do not assign them): KV_ROW, the row being run.

KV_ROW=
KV_ROW_SETTLE=
KV_ROWS_FAILED=()

kv_packing_fixture() {
    local dir=$1 f i=0
    mkdir -p "$dir" || kv_fail "cannot make $dir"
    for f in "${KV_WIZARD_FILES[@]}"; do
        i=$((i + 1))
        { printf '%s:' "$f"; for _ in $(seq "$i"); do printf ' %d\r\n' "$i"; done; } >"$dir/$f"
    done
    head -c 70001 /dev/urandom >"$dir/kv9900.exe"
    : >"$dir/events_nor.cfg"
}

kv_leftovers() {
    local path name
    for path in "$1"/* "$1"/.[!.]*; do
        [ -e "$path" ] || continue
        name=${path##*/}
        [ "$name" = update.dat ] || [[ " ${KV_WIZARD_FILES[*]} " == *" $name "* ]] || printf '%s ' "$name"
    done
}

kv_row_fail() {
    kv_log "FAIL: $KV_ROW: $*"
    return 1
}

kv_row() {
    KV_ROW=$1
    shift
    if "$@"; then
        kv_log "$KV_ROW: passed"
    else
        KV_ROWS_FAILED+=("$KV_ROW")
        [ -z "$KV_ROW_SETTLE" ] || "$KV_ROW_SETTLE"
    fi
}

kv_rows_done() {
    [ "${#KV_ROWS_FAILED[@]}" -eq 0 ] ||
        kv_fail "${#KV_ROWS_FAILED[@]} row(s) failed: $(printf '[%s] ' "${KV_ROWS_FAILED[@]}")"
    kv_log "all rows passed"
}
