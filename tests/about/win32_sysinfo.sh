#!/usr/bin/env bash
# Each way to the system information tool, on the registry of the test prefix: the script sets
# the values with `reg add`, runs the About box driver's System Info case and looks for the mark
# the stand-in tool leaves beside itself.
# Usage: win32_sysinfo.sh <wine-run> <about_win32_driver.exe>
set -u
wine_run=$1
driver=$2
here=$(dirname "$driver")
work=$(mktemp -d "$here/sysinfo.XXXXXX")
trap 'rm -rf "$work"' EXIT
probe="$here/sysinfo_probe.exe"
mkdir -p "$work/tool" "$work/msinfo" "$work/empty"
cp "$probe" "$work/tool/probe.exe"
cp "$probe" "$work/msinfo/MSINFO32.EXE"
win() { "$wine_run" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
path_key='HKLM\SOFTWARE\Microsoft\Shared Tools\MSINFO'
location_key='HKLM\SOFTWARE\Microsoft\Shared Tools Location'
failed=0

run_case() {  # name, expect (start/message), mark folder or "", then PATH value or "-", MSINFO value or "-"
    local name=$1 expect=$2 mark=$3 path=$4 location=$5
    "$wine_run" reg delete "$path_key" /f >/dev/null 2>&1
    "$wine_run" reg delete "$location_key" /v MSINFO /f >/dev/null 2>&1
    [ "$path" != - ] && "$wine_run" reg add "$path_key" /v PATH /t REG_SZ /d "$path" /f >/dev/null 2>&1
    [ "$location" != - ] && "$wine_run" reg add "$location_key" /v MSINFO /t REG_SZ /d "$location" /f >/dev/null 2>&1
    rm -f "$work"/*/started
    if ! TAVORIN_SYSINFO_EXPECT=$expect "$wine_run" "$driver" --gtest_filter=SysInfoFromRegistry.*; then
        echo "FAILED: $name (driver)"; failed=1; return
    fi
    if [ "$expect" = start ]; then
        for _ in $(seq 50); do [ -e "$mark/started" ] && break; sleep 0.1; done
        [ -e "$mark/started" ] || { echo "FAILED: $name (tool not started)"; failed=1; return; }
    elif ls "$work"/*/started >/dev/null 2>&1; then
        echo "FAILED: $name (a tool was started)"; failed=1; return
    fi
    echo "ok: $name"
}

run_case "PATH names the tool" start "$work/tool" "$(win "$work/tool/probe.exe")" -
run_case "PATH names a missing file" message "" "$(win "$work/tool/missing.exe")" -
run_case "MSINFO folder holds MSINFO32.EXE" start "$work/msinfo" - "$(win "$work/msinfo")"
run_case "MSINFO folder without MSINFO32.EXE" message "" - "$(win "$work/empty")"
run_case "neither value" message "" - -
"$wine_run" reg delete "$path_key" /f >/dev/null 2>&1
"$wine_run" reg delete "$location_key" /v MSINFO /f >/dev/null 2>&1
exit $failed
