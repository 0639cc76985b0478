#!/bin/bash
# What the built Windows program declares about itself, read from the file as Windows reads
# it: the PE header and import table through mingw-w64's objdump, the resources through
# kv_peres.
#
#   bash tests/e2e/windows_facts.sh <kvupdate.exe> <kv_peres>
#
# 1. DllCharacteristics has DYNAMIC_BASE, NX_COMPAT and TERMINAL_SERVER_AWARE, and for the
#    64-bit program HIGH_ENTROPY_VA too.
# 2. Every imported DLL is one of the system's own, which Windows loads from the system
#    folder and never from the program's folder: KERNEL32, USER32, GDI32, ADVAPI32, SHELL32,
#    msvcrt, ole32. Anything else could be planted beside the program in a download folder.
# 3. The manifest is well-formed XML and asks for the rights of whoever runs it
#    (requestedExecutionLevel asInvoker). It declares the program DPI-aware where Windows
#    looks for that, in the asm.v3 application's windowsSettings with each element in its own
#    namespace (an element anywhere else, or in another namespace, is silently ignored): the
#    2005 dpiAware is true/pm (per-monitor on Windows 8.1, system-aware before) and the 2016
#    dpiAwareness lists PerMonitorV2, then PerMonitor (Windows 10 1607 on takes the first it
#    knows). No other dpiAware or dpiAwareness element is present.
# 4. The version resource names the product, its version 3.73, the description, the company
#    and its copyright, in its fixed part and in its texts.
# 5. The 32-bit program, the one players get, carries no debug sections.
# 6. The program's icon (group 100) holds 32-bit images of 16, 32, 48 and 256 pixels, each
#    stored as the group's directory says (kv_peres checks every image against its entry).
# Every check is made and every failed one reported. Exit status 77 when the program or
# objdump for its machine is missing (skipped).

. "$(dirname "$0")/lib.sh"

kv_init windows_facts

EXE=$1
PERES=$2
if [ -z "$EXE" ] || [ -z "$PERES" ]; then
    echo "usage: $0 <kvupdate.exe> <kv_peres>" >&2
    exit 2
fi
[ -f "$EXE" ] || kv_skip "no Windows program at $EXE (build the win64 or win32 preset)"
[ -x "$PERES" ] || kv_skip "no resource reader at $PERES (build the native preset)"

machine=$(kv_pe_machine "$EXE") || kv_fail "$EXE is not a Windows program"
# DllCharacteristics bits: DYNAMIC_BASE 0x40, NX_COMPAT 0x100, TERMINAL_SERVER_AWARE 0x8000,
# HIGH_ENTROPY_VA 0x20 (objdump calls the third TERMINAL_SERVICE_AWARE).
case $machine in
014c)
    OBJDUMP=i686-w64-mingw32-objdump
    FLAGS=(DYNAMIC_BASE:0x40 NX_COMPAT:0x100 TERMINAL_SERVER_AWARE:0x8000)
    STRIPPED=yes
    ;;
8664)
    OBJDUMP=x86_64-w64-mingw32-objdump
    FLAGS=(DYNAMIC_BASE:0x40 NX_COMPAT:0x100 TERMINAL_SERVER_AWARE:0x8000 HIGH_ENTROPY_VA:0x20)
    STRIPPED=no
    ;;
*) kv_fail "$EXE is for machine $machine, neither i386 nor x86-64" ;;
esac
kv_require "$OBJDUMP"
KV_NAME="windows_facts $(basename "$(dirname "$EXE")")/$(basename "$EXE")"

ALLOWED_DLLS=(KERNEL32.dll USER32.dll GDI32.dll ADVAPI32.dll SHELL32.dll msvcrt.dll ole32.dll)
# Resource texts: name, and the whole value (extended regular expression) it must match.
VERSION_TEXTS=(
    'ProductName' 'Kickvale 99/00 Update'
    'FileDescription' 'Kickvale 99/00 update wizard'
    'CompanyName' 'Brightfold Ltd'
    'ProductVersion' '3\.73(\.[0-9]+)*'
    'FileVersion' '3\.73(\.[0-9]+)*'
    'LegalCopyright' 'Copyright (\(C\)|©) ([0-9]{4}(-[0-9]{4})? )?Brightfold Ltd'
)
# Where Windows reads the DPI settings, as kv_peres settings writes element paths.
SETTINGS='/{urn:schemas-microsoft-com:asm.v1}assembly'
SETTINGS+='/{urn:schemas-microsoft-com:asm.v3}application/{urn:schemas-microsoft-com:asm.v3}windowsSettings'
# Element, the whole value (extended regular expression, any case) and what it means.
DPI_SETTINGS=(
    '{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware'
    'true/pm'
    'per-monitor DPI-aware on Windows 8.1, system-aware before'
    '{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness'
    '[[:space:]]*PerMonitorV2[[:space:]]*,[[:space:]]*PerMonitor[[:space:]]*'
    'per-monitor v2 where Windows 10 knows it, else per-monitor'
)
# The icon's images: width x height, all at 32 bits (colour with alpha).
ICON_GROUP=100
ICON_SIZES=(16x16 32x32 48x48 256x256)

PROBLEMS=()
problem() {
    PROBLEMS+=("$*")
    echo "[$KV_NAME] problem: $*" >&2
}

"$OBJDUMP" -p "$EXE" >"$KV_TMP/headers.txt" 2>"$KV_ARTIFACTS/objdump.err" ||
    kv_fail "$OBJDUMP -p failed: $(head -c 300 "$KV_ARTIFACTS/objdump.err")"

# --- 1. DllCharacteristics ---------------------------------------------------------------------
# objdump shows the value in hex and names each set flag on an indented line below it.
value=$(sed -n 's/^DllCharacteristics[[:space:]]*\([0-9a-fA-F]\{1,\}\).*/\1/p' "$KV_TMP/headers.txt")
names=$(sed -n '/^DllCharacteristics/,/^[^[:space:]]/{/^[[:space:]]/p}' "$KV_TMP/headers.txt" | tr -s ' \t\n' '   ')
if [ -z "$value" ]; then
    problem "objdump shows no DllCharacteristics"
else
    for flag in "${FLAGS[@]}"; do
        (((0x$value & ${flag#*:}) != 0)) || problem "DllCharacteristics $value lacks ${flag%%:*} (${flag#*:})"
    done
    kv_log "DllCharacteristics $value:$names"
fi

# --- 2. imported DLLs ---------------------------------------------------------------------------
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: *\(.*\)$/\1/p' "$KV_TMP/headers.txt")
[ "${#dlls[@]}" -gt 0 ] || problem "objdump lists no imported DLL"
for dll in "${dlls[@]}"; do
    known=no
    for allowed in "${ALLOWED_DLLS[@]}"; do
        [ "${dll,,}" = "${allowed,,}" ] && known=yes
    done
    [ "$known" = yes ] || problem "imports $dll, which is not one of: ${ALLOWED_DLLS[*]}"
done
kv_log "imports: ${dlls[*]}"

# --- 3. the manifest ----------------------------------------------------------------------------
if "$PERES" manifest "$EXE" >"$KV_ARTIFACTS/manifest.xml" 2>"$KV_ARTIFACTS/manifest.err"; then
    levels=$(tr '\r\n' '  ' <"$KV_ARTIFACTS/manifest.xml" | grep -o '<requestedExecutionLevel[^>]*>')
    if [ "$(grep -c . <<<"$levels")" -ne 1 ]; then
        problem "the manifest has $(grep -c . <<<"$levels") requestedExecutionLevel elements, not one"
    elif ! grep -Eq "[[:space:]]level=[\"']asInvoker[\"']" <<<"$levels"; then
        problem "the manifest asks for other rights: $levels"
    else
        kv_log "manifest: $levels"
    fi
else
    problem "no manifest: $(cat "$KV_ARTIFACTS/manifest.err")"
fi
if "$PERES" settings "$EXE" >"$KV_ARTIFACTS/settings.txt" 2>"$KV_ARTIFACTS/settings.err"; then
    for ((i = 0; i < ${#DPI_SETTINGS[@]}; i += 3)); do
        element=${DPI_SETTINGS[i]} pattern=${DPI_SETTINGS[i + 1]} meaning=${DPI_SETTINGS[i + 2]}
        name=${element#*\}}
        mapfile -t values < <(awk -v p="$SETTINGS/$element" '
            $0 == p { print ""; next }
            index($0, p "=") == 1 { print substr($0, length(p) + 2) }' "$KV_ARTIFACTS/settings.txt")
        if [ "${#values[@]}" -ne 1 ]; then
            problem "the manifest has ${#values[@]} $name elements in windowsSettings, not one ($meaning)"
        elif ! [[ ${values[0],,} =~ ^(${pattern,,})$ ]]; then
            problem "the manifest's $name is '${values[0]}', not the value meaning $meaning"
        else
            kv_log "manifest: $name ${values[0]}"
        fi
    done
    # One in another place or namespace would be a sign of a mistake that Windows ignores.
    while IFS= read -r line; do
        path=${line%%=*}
        known=no
        for ((i = 0; i < ${#DPI_SETTINGS[@]}; i += 3)); do
            [ "$path" = "$SETTINGS/${DPI_SETTINGS[i]}" ] && known=yes
        done
        [ "$known" = yes ] || problem "the manifest has a DPI setting Windows does not read: $line"
    done < <(grep -E '\}dpiAware(ness)?(=|$)' "$KV_ARTIFACTS/settings.txt")
else
    problem "the manifest cannot be read as XML: $(cat "$KV_ARTIFACTS/settings.err")"
fi

# --- 4. the version resource --------------------------------------------------------------------
if "$PERES" version "$EXE" >"$KV_ARTIFACTS/version.txt" 2>"$KV_ARTIFACTS/version.err"; then
    for kind in fixed-file fixed-product; do
        got=$(sed -n "s/^$kind //p" "$KV_ARTIFACTS/version.txt")
        [[ $got =~ ^3\.73\.[0-9]+\.[0-9]+$ ]] || problem "the version resource's $kind version is '$got', not 3.73"
    done
    for ((i = 0; i < ${#VERSION_TEXTS[@]}; i += 2)); do
        name=${VERSION_TEXTS[i]} pattern=${VERSION_TEXTS[i + 1]}
        mapfile -t values < <(sed -n "s/^string [0-9a-fA-F]* $name=//p" "$KV_ARTIFACTS/version.txt")
        if [ "${#values[@]}" -eq 0 ]; then
            problem "the version resource has no $name"
        fi
        for got in "${values[@]}"; do
            [[ $got =~ ^($pattern)$ ]] || problem "the version resource's $name is '$got'"
        done
    done
    kv_log "version resource:" "$(tr '\n' ';' <"$KV_ARTIFACTS/version.txt")"
else
    problem "no version resource: $(cat "$KV_ARTIFACTS/version.err")"
fi

# --- 5. debug sections --------------------------------------------------------------------------
if [ "$STRIPPED" = yes ]; then
    debug=$("$OBJDUMP" -h "$EXE" | awk '$2 ~ /^\.debug/ { print $2 }' | tr '\n' ' ')
    [ -z "$debug" ] || problem "the shipping program carries debug sections: $debug"
fi

# --- 6. the icon --------------------------------------------------------------------------------
if "$PERES" icons "$EXE" "$ICON_GROUP" >"$KV_ARTIFACTS/icons.txt" 2>"$KV_ARTIFACTS/icons.err"; then
    have=$(cut -d' ' -f2,4 "$KV_ARTIFACTS/icons.txt" | tr '\n' ';')
    for size in "${ICON_SIZES[@]}"; do
        grep -q "^image $size bits 32 " "$KV_ARTIFACTS/icons.txt" ||
            problem "icon $ICON_GROUP has no 32-bit $size image (it has, with bits: $have)"
    done
    kv_log "icon $ICON_GROUP:" "$(tr '\n' ';' <"$KV_ARTIFACTS/icons.txt")"
else
    problem "icon $ICON_GROUP: $(cat "$KV_ARTIFACTS/icons.err")"
fi

if [ "${#PROBLEMS[@]}" -gt 0 ]; then
    kv_fail "${#PROBLEMS[@]} of the program's facts are wrong (listed above)"
fi
kv_log "all checks passed"
exit 0
