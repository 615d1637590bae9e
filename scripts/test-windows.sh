#!/usr/bin/env bash
# The Windows lane: builds updater.exe, the sample client and every test for
# Windows (mingw-w64, warnings as errors) and runs the tests under wine, with
# the Linux build's reference servers as their peers on 127.0.0.1.
#
#   scripts/test-windows.sh <linux-build-dir> [windows-build-dir]
#
# <linux-build-dir> is a built Linux tree (scripts/test.sh makes one): the
# lane takes `appserver` and `appserver_launcher` from it. The Windows
# dependency prefix is built first when missing (scripts/windows/prefix.sh,
# 30-45 minutes once per machine). Tests labelled linux-only or
# real-windows are left out, and counted.
#
# Wine: one private WINEPREFIX inside the Windows build tree, its
# wineserver kept up for the whole lane and ended (with every process of
# that prefix, nothing else) on every way out; the null graphics driver, so
# hidden top-level windows exist without a display; Qt offscreen through
# WINEQT_QPA_PLATFORM (wine drops QT_* variables).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
linux_build=$(cd "${1:?usage: scripts/test-windows.sh <linux-build-dir> [windows-build-dir]}" && pwd)
win_build=$(mkdir -p "${2:-$here/build-win}" && cd "${2:-$here/build-win}" && pwd)
say() { printf 'test-windows.sh: %s\n' "$*" >&2; }

for program in apps/appserver/appserver tests/appserver_launcher; do
    [[ -x $linux_build/$program ]] || { say "no $program in $linux_build (build the Linux tree first)"; exit 1; }
done

# The cross build; its last line names the dependency prefix.
prefix=$("$here/scripts/windows/build.sh" "$win_build" | tail -n 1)
[[ -d $prefix ]] || { say "no Windows prefix ($prefix)"; exit 1; }

# The wine environment of the Windows build (scripts/windows/wine-env.sh).
source "$here/scripts/windows/wine-env.sh" "$prefix" "$win_build"

launcher_pid=
# The launcher's folders (its drive links, its servers' logs) go into a
# temporary folder of the lane's own: the launcher is ended with a signal,
# which leaves no time to remove them.
launcher_tmp=$(mktemp -d "${TMPDIR:-/tmp}/windows-lane.XXXXXX")
cleanup() {
    if [[ -n $launcher_pid ]]; then
        kill "$launcher_pid" 2>/dev/null || true
        wait "$launcher_pid" 2>/dev/null || true
    fi
    wineserver -k 2>/dev/null || true
    rm -rf "$launcher_tmp"
}
trap cleanup EXIT

wineserver -p
# The first program of a wineserver starts wine's services (services.exe,
# explorer.exe, ...), which keep that program's standard output: started by
# CTest, they would hold its pipe open until the test's time-out. Start them
# here, away from any pipe.
wine cmd /c exit < /dev/null > /dev/null 2>&1

# The reference servers' launcher on 127.0.0.1; its port reaches the tests.
launcher_out="$win_build/launcher.out"
TMPDIR="$launcher_tmp" "$linux_build/tests/appserver_launcher" "$linux_build/apps/appserver/appserver" > "$launcher_out" &
launcher_pid=$!
for _ in $(seq 100); do
    grep -q '^LAUNCHER_PORT=' "$launcher_out" 2>/dev/null && break
    sleep 0.1
done
port=$(sed -n 's/^LAUNCHER_PORT=//p' "$launcher_out")
[[ -n $port ]] || { say "the launcher did not start"; exit 1; }
export UPDATER_APPSERVER_LAUNCHER="127.0.0.1:$port"
# The installed client folder's test runs the Linux reference server itself.
export UPDATER_HOST_APPSERVER="$linux_build/apps/appserver/appserver"

cd "$win_build"
# The kill harness (CrashSafetyTest: the updater killed at every step of a
# commit, two thousand starts of updater.exe and more) runs only with
# UPDATER_WINE_KILL_HARNESS=1: about 15 minutes more, and under wine its own
# process crashed inside QtCore's QProcess code in earlier runs (it now starts
# the updater through testkit::RunChild); it joins CI once it shows steady.
apart=()
[[ ${UPDATER_WINE_KILL_HARNESS:-0} == 1 ]] || apart=(-E '^CrashSafetyTest\.')
all=$(ctest -N | sed -n 's/^Total Tests: //p')
kept=$(ctest -N -LE 'linux-only|real-windows' "${apart[@]}" | sed -n 's/^Total Tests: //p')
say "$kept of $all tests run under wine; $((all - kept)) are labelled linux-only or real-windows${apart:+ or are the kill harness}"
# A test that fails gets one more run: under wine a process now and then
# fails to start at all (no output, an exit code within a few hundredths of a
# second; seen in CI under load). A test of ours that
# fails twice still fails the lane; each retried one is named at the end.
log="$win_build/ctest-lane.log"
status=0
ctest --output-on-failure -j "$(nproc)" --timeout 600 --repeat until-pass:2 -LE 'linux-only|real-windows' "${apart[@]}" \
    2>&1 | tee "$log" || status=$?
retried=$(grep -oE 'Test +#[0-9]+: [^ ]+ \.*\*\*\*(Failed|Timeout|Exception)' "$log" |
    sed -E 's/^Test +#[0-9]+: ([^ ]+) .*/\1/' | sort -u || true)
[[ -z $retried ]] || say "failed once and run again: $(echo $retried)"

# The windows as a person sees them, rendered by the Windows build (the same
# texts and fonts as the Linux renderings), for a look.
shots=$(UPDATER_KEEP_WINESERVER=1 "$here/scripts/screenshots.sh" --windows "$win_build" "$win_build/uishots" | tail -n 1) ||
    { say "the renderings failed"; status=1; }
[[ -n ${shots:-} ]] && say "renderings of the windows: $shots ($(ls "$shots"/*.png 2>/dev/null | wc -l) pictures)"
exit "$status"
