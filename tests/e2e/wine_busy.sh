#!/bin/bash
# The Windows program's silent update under Wine while another program holds a file of the
# game for a moment, as a virus scanner, the search indexer or a backup does, or for longer.
#
#   bash tests/e2e/wine_busy.sh <kvupdate.exe> <native kvupdate>
#
# The wizard tests' fixture (wizard_common.sh): an installation at C:\Games\KV9900 whose
# values, Version 3.72 (ENG) and Location, are in the registry's 32-bit view; an update folder
# with update.dat packed by the native program, and the readme files. A second update folder
# holds a large package (kv9900.exe of LARGE_SIZE), so that a run spends a second or more
# writing its files. Each row of HOLDS below starts from the installation at the old version
# and runs "kvupdate.exe -silent -lang=ENG -log=C:\<row>.log" in the background, with
# holdfile.exe (holdfile.c, built with mingw-w64) holding a file:
# - taken before the run starts (an installed file, met by the checks), once the run's journal
#   is there (an installed file replaced late, met by its step's move), or as soon as the file
#   itself appears (the new copy "<file>.kvnew" of the large kv9900.exe, held sharing reading
#   and writing but not deleting while the program still writes it, so that it is still held
#   once the program has closed it and moves it in);
# - let go about 1.5 s after the first "<path> is in use by another program: waiting a second
#   (1 of 4)" line is in the log, or only after the run has ended.
# Let go in time, the run ends with status 0: its report, on standard output and in the log
# (each line after its time), is the whole update's with two to four wait lines, "(1 of 4)"
# onwards, naming the held file where the run met it; every file is the new one and the new
# version is recorded. Held on, the run ends with status 9 after four wait lines: at the
# checks "refused before anything was touched: a file of the game could not be written (…)",
# in a step "failed to replace <file>: …" and "the installation was restored"; either way the
# installation is file for file as before (no .kvnew, .kvold or journal left) and Version the
# old one; once the file is let go, the next run is the plain update (0, its report without a
# wait or a warning) and the update is in. The log's times show each wait lasting a second.
# The update folders never change.
# The program may be the win64 or the win32 build; kv_wine_for picks the loader, and skips
# (77) a 32-bit program on a machine that cannot run one.
# Exit status 77 when Wine, mingw-w64 or an input is missing (skipped).

. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/wizard_common.sh"

kv_init wine_busy

EXE=$1
NATIVE=$2
if [ -z "$EXE" ] || [ -z "$NATIVE" ]; then
    echo "usage: $0 <kvupdate.exe> <native kvupdate>" >&2
    exit 2
fi
kv_require wine wineserver x86_64-w64-mingw32-gcc cmp diff date truncate
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build the win64 or win32 preset)"
[ -x "$NATIVE" ] || kv_skip "no program at $NATIVE (build the native preset)"
kv_absolute EXE NATIVE
kv_wine_for "$EXE"
# A script's run has no window: no display at all.
unset DISPLAY WAYLAND_DISPLAY
kv_build_windows_tool holdfile -municode || kv_fail "cannot build holdfile.exe (log: $KV_ARTIFACTS/holdfile-build.log)"

OLD_VERSION='Version 3.72 (ENG)'
NEW_VERSION='Version 3.73 (ENG,ESP,FRA,ITA,NOR,POR,SVE)'
KEY='HKLM\Software\Brightfold Ltd\Kickvale 99-00'
LOCATION='C:\Games\KV9900'
WRITE_FAILED='a file of the game could not be written (in use, read-only, a path too long, or no room)'
# The large package's kv9900.exe, the first file replaced. The run digests its copy as it
# writes it (some 150 MiB/s under Wine for the win64 program, half that for the win32 one)
# and puts it on the disk: at this size kv9900.exe.kvnew is there for about a second (two for
# the win32 program), and the steps after the journal take longer still, some fifty times
# what holdfile.exe, already running and looking every 10 ms, takes to seize a file. Larger
# only makes each run of the large package slower: it is read whole at the checks too.
LARGE_SIZE=128M

# fresh_game - the installation at the old version again, as the fixture makes it.
fresh_game() {
    kv_wizard_fresh_game "$GAME" "$OLD_VERSION" "$LOCATION"
}

# start_background NAME DIR LOADER PROGRAM [ARG...] - the program started in DIR in the
# background, nothing on its standard input, standard output to $KV_ARTIFACTS/NAME.out and
# standard error to NAME.err; KV_PID, stopped by kv_cleanup if the test ends first.
start_background() {
    local name=$1 dir=$2
    shift 2
    (cd "$dir" && exec "$@") </dev/null >"$KV_ARTIFACTS/$name.out" 2>"$KV_ARTIFACTS/$name.err" &
    KV_PID=$!
    KV_STARTED_PIDS+=("$KV_PID")
    kv_log "$name: started $(basename "$2") ${*:3} in $dir (pid $KV_PID)"
}

# wait_for_text FILE TEXT TIMEOUT WHAT PID - wait up to TIMEOUT seconds until FILE holds the
# line TEXT (a carriage return at its end aside); fails saying WHAT when the program PID ends
# first or the time runs out.
wait_for_text() {
    local file=$1 text=$2 timeout=$3 what=$4 pid=$5
    local deadline=$((SECONDS + timeout))
    until [ -f "$file" ] && tr -d '\r' <"$file" | grep -qF -- "$text"; do
        if ! kv_running "$pid"; then
            [ -f "$file" ] && tr -d '\r' <"$file" | grep -qF -- "$text" && return 0
            [ -f "$file" ] && sed 's/^/    /' "$file" >&2
            kv_fail "$what: the program ended first"
        fi
        [ "$SECONDS" -lt "$deadline" ] || kv_fail "$what: not within $timeout s"
        sleep 0.05
    done
}

# waits PATH COUNT - the report's wait lines for the file PATH, "(1 of 4)" to "(COUNT of 4)".
waits() {
    local i
    for ((i = 1; i <= $2; i++)); do
        printf '%s is in use by another program: waiting a second (%d of 4)\n' "$1" "$i"
    done
}

# --- the prefix, the installation and the updates ---------------------------------------------
kv_make_prefix
GAME=$WINEPREFIX/drive_c/Games/KV9900
fresh_game
SMALL=$KV_TMP/small
kv_wizard_update "$SMALL" "" "$NATIVE"
LARGE=$KV_TMP/large
mkdir -p "$LARGE" && cp "$SMALL"/readme_*.txt "$LARGE"/ || kv_fail "cannot make the large update folder"
# The large package differs in kv9900.exe alone, grown to LARGE_SIZE (its tail a hole). The
# two kv9900.exe are kept aside; before a row's checks the new files' folder names the one
# its package holds.
cp "$KV_WIZARD_NEW/kv9900.exe" "$KV_TMP/kv9900-small.exe" &&
    truncate -s "$LARGE_SIZE" "$KV_WIZARD_NEW/kv9900.exe" || kv_fail "cannot make kv9900.exe $LARGE_SIZE long"
(cd "$KV_WIZARD_NEW" && env -u DISPLAY -u WAYLAND_DISPLAY timeout -k 5 120 "$NATIVE" -pack) \
    >"$KV_ARTIFACTS/pack-large.out" 2>"$KV_ARTIFACTS/pack-large.err" ||
    kv_fail "packing the large update failed (stderr: $KV_ARTIFACTS/pack-large.err)"
mv "$KV_WIZARD_NEW/update.dat" "$LARGE/update.dat" && mv "$KV_WIZARD_NEW/kv9900.exe" "$KV_TMP/kv9900-large.exe" ||
    kv_fail "cannot move the large update.dat or kv9900.exe"
kv_wizard_check_record "before the runs" "$OLD_VERSION" "$LOCATION"
for dir in "$SMALL" "$LARGE"; do kv_wizard_listing "$dir"; done >"$KV_TMP/updates-before.txt"

# --- the runs -----------------------------------------------------------------------------------
# name; update folder (small or large); the file held, in the installation; when holdfile.exe
# takes it (before the run, once the journal is there, or as the file itself appears); when
# it is let go (a moment after the first wait, or after the run); what the run comes to (the
# update in, refused at the checks, or restored after a step failed).
HOLDS=(
    "checks-moment;small;data\\fra.lng;before;moment;updated"
    "checks-too-long;small;data\\fra.lng;before;after-run;refused"
    "step-moment;large;changes.txt;journal;moment;updated"
    "new-copy-moment;large;kv9900.exe.kvnew;itself;moment;updated"
    "step-too-long;large;changes.txt;journal;after-run;restored"
)
for row in "${HOLDS[@]}"; do
    IFS=';' read -r name package held taken release outcome <<<"$row"
    started=$SECONDS
    update=$SMALL
    [ "$package" = large ] && update=$LARGE
    held_path=$LOCATION\\$held
    shown=${held%.kvnew}
    # The files replaced before the run meets the held one: none when the checks meet it.
    replaced_before=0
    if [ "$taken" != before ]; then
        for f in "${KV_WIZARD_FILES[@]}"; do
            [ "$f" = "${shown##*\\}" ] && break
            replaced_before=$((replaced_before + 1))
        done
    fi
    ln -sfn "$KV_TMP/kv9900-$package.exe" "$KV_WIZARD_NEW/kv9900.exe" ||
        kv_fail "cannot name the $package package's kv9900.exe"
    fresh_game
    kv_wizard_listing "$GAME" >"$KV_TMP/game-before.txt"
    log=$WINEPREFIX/drive_c/$name.log
    ready=$WINEPREFIX/drive_c/$name-held
    let_go=$WINEPREFIX/drive_c/$name-let-go
    rm -f "$log" "$ready" "$let_go"

    # holdfile.exe: holding the file before the run starts, or waiting for its moment.
    options=()
    case $taken in
    journal) options=(-after "$LOCATION\\kvupdate.kvjournal") ;;
    itself) options=(-after "$held_path" -share) ;;
    esac
    start_background "$name-holder" "$KV_TMP" "$KV_WINE64" "$KV_TMP/holdfile.exe" "${options[@]}" \
        "$held_path" "C:\\$name-held" "C:\\$name-let-go"
    holder=$KV_PID
    if [ "$taken" = before ]; then
        kv_wait_file "$ready" 30
        kv_log "$name: holdfile.exe holds $held"
    else
        wait_for_text "$KV_ARTIFACTS/$name-holder.out" "waiting for ${options[1]}" 30 \
            "$name: holdfile.exe did not start looking for ${options[1]}" "$holder"
        kv_log "$name: holdfile.exe takes $held once ${options[1]} is there"
    fi

    start_background "$name" "$update" "$KV_WINE" "$EXE" -silent -lang=ENG "-log=C:\\$name.log"
    run=$KV_PID
    wait_for_text "$log" "$(waits "$held_path" 1)" 120 "$name: no wait for $held_path in the log" "$run"
    [ -e "$ready" ] || kv_fail "$name: the run waited for $held before holdfile.exe held it"
    kv_log "$name: the run waits for $held"
    if [ "$release" = moment ]; then
        sleep 1.5
        touch "$let_go"
    fi
    kv_wait_exit 120 "$run"
    status=$KV_STATUS
    if [ "$release" = after-run ]; then
        kv_running "$holder" ||
            kv_fail "$name: holdfile.exe ended before the run did: $(cat "$KV_ARTIFACTS/$name-holder.err")"
        touch "$let_go"
    fi
    kv_wait_exit 30 "$holder"
    [ "$KV_STATUS" -eq 0 ] ||
        kv_fail "$name: holdfile.exe ended with status $KV_STATUS: $(cat "$KV_ARTIFACTS/$name-holder.err")"

    # The report on standard output and in the log.
    tr -d '\r' <"$KV_ARTIFACTS/$name.out" >"$KV_TMP/$name.report"
    tr -d '\r' <"$log" >"$KV_ARTIFACTS/$name.log"
    # Let go 1.5 s after the first wait, the file is still held when the run looks again a
    # second later, and free before its fourth wait is over.
    count=$(grep -c -F " is in use by another program: waiting a second (" "$KV_TMP/$name.report")
    case $outcome in
    updated) [ "$count" -ge 2 ] && [ "$count" -le 4 ] ;;
    *) [ "$count" -eq 4 ] ;;
    esac || {
        sed 's/^/    /' "$KV_TMP/$name.report" >&2
        kv_fail "$name: $count wait lines"
    }
    kv_wizard_report "$LOCATION" "$OLD_VERSION" "\\" >"$KV_TMP/whole.report"
    {
        head -n $((1 + replaced_before)) "$KV_TMP/whole.report"
        waits "$held_path" "$count"
        case $outcome in
        updated)
            tail -n +$((2 + replaced_before)) "$KV_TMP/whole.report"
            printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
            ;;
        refused) printf 'refused before anything was touched: %s\n' "$WRITE_FAILED" ;;
        restored) printf 'failed to replace %s: %s\nthe installation was restored\n' "$shown" "$WRITE_FAILED" ;;
        esac
    } >"$KV_TMP/$name.expected"
    diff "$KV_TMP/$name.expected" "$KV_TMP/$name.report" >&2 ||
        kv_fail "$name: the report differs from the expected one (- expected, + printed)"
    ! grep -n -v -E '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ' "$KV_ARTIFACTS/$name.log" >&2 ||
        kv_fail "$name: log lines without their time"
    cut -d ' ' -f 2- "$KV_ARTIFACTS/$name.log" | diff "$KV_TMP/$name.report" - >&2 ||
        kv_fail "$name: the log is not the report (- standard output, + log)"
    # A second each: the k-th wait line, and the line after the last one, come at least k - 1
    # and count whole seconds after the first (the times are cut to the second).
    first=$((replaced_before + 2))
    for ((k = 1; k <= count + 1; k++)); do
        stamp=$(sed -n "$((first + k - 1))p" "$KV_ARTIFACTS/$name.log" | cut -d ' ' -f 1)
        seconds=$(date -u -d "$stamp" +%s) || kv_fail "$name: the log's time '$stamp' is no time"
        [ "$k" -eq 1 ] && first_seconds=$seconds
        [ $((seconds - first_seconds)) -ge $((k - 1)) ] ||
            kv_fail "$name: line $((first + k - 1)) of the log came $((seconds - first_seconds)) s after" \
                "the first wait, less than the $((k - 1)) s its waits take"
    done

    # The installation, the record and the update folders.
    KV_STATUS=$status
    if [ "$outcome" = updated ]; then
        kv_expect_status "$name" 0
        kv_wizard_check_game "$GAME"
        kv_wizard_check_record "$name" "$NEW_VERSION" "$LOCATION"
    else
        kv_expect_status "$name" 9
        kv_wizard_listing "$GAME" | diff "$KV_TMP/game-before.txt" - >&2 ||
            kv_fail "$name: the installation is not as it was (- before, + after)"
        kv_wizard_check_record "$name" "$OLD_VERSION" "$LOCATION"
    fi
    for dir in "$SMALL" "$LARGE"; do kv_wizard_listing "$dir"; done | diff "$KV_TMP/updates-before.txt" - >&2 ||
        kv_fail "$name: an update folder changed (- before, + after)"
    kv_log "$name: status $status after $count waits for $held, the report and the installation as expected" \
        "($((SECONDS - started)) s)"
    [ "$outcome" = updated ] && continue

    # Let go, the file is no trouble: the next run is the plain update, nothing of the failed
    # one in its way.
    kv_run "$name-again" "$update" "$KV_WINE" "$EXE" -silent -lang=ENG
    kv_expect_status "$name-again" 0
    {
        cat "$KV_TMP/whole.report"
        printf 'version recorded: "%s"\nupdate completed\n' "$NEW_VERSION"
    } | diff - <(tr -d '\r' <"$KV_ARTIFACTS/$name-again.out") >&2 ||
        kv_fail "$name-again: the report differs from the plain update's (- expected, + printed)"
    kv_wizard_check_game "$GAME"
    kv_wizard_check_record "$name-again" "$NEW_VERSION" "$LOCATION"
done

kv_log "all checks passed"
exit 0
