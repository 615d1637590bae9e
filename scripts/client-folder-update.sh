#!/usr/bin/env bash
# A real update of an installed client folder: installs a build with
# `cmake --install` into a fresh client folder, publishes a release of that
# client (one library changed, one file gone) on the reference
# application server at 127.0.0.1, and runs the hand-off as a client does:
# MainController.exe /UPDATE hands the update to updater.exe, which waits
# for it, updates the folder and starts the client again with /AFTERUPDATE.
# Prints the folder before and after, the boot log and the restart; exits
# non-zero when the folder does not match the release afterwards.
#
#   scripts/client-folder-update.sh <build-dir> <appserver> [--windows]
#
# <appserver> is a Linux build of the reference server. With --windows the
# build is the Windows one and the client runs under wine, in a wine prefix
# of its own with no WINEPATH, so every DLL must come from the installed
# folder itself; the parameters are written into that prefix's registry and
# read back from it.
set -euo pipefail
source "$(dirname "$0")/appserver.sh"
build=$(cd "${1:?usage: client-folder-update.sh <build-dir> <appserver> [--windows]}" && pwd)
appserver=${2:?usage: client-folder-update.sh <build-dir> <appserver> [--windows]}
windows=0
[[ ${3:-} == --windows ]] && windows=1

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2> /dev/null
    ((windows)) && wineserver -k 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

client="$work/client"
cmake --install "$build" --prefix "$client" > "$work/install.log"
listing() { (cd "$1" && find . -type f -printf '%-40p %10s bytes\n' | sort); }
echo "== installed client folder ($(du -sh "$client" | cut -f1))"
listing "$client"
# The programs are installed without their symbol tables.
for program in updater.exe MainController.exe; do
    if ((windows)); then
        x86_64-w64-mingw32-nm "$client/$program" 2>&1 | grep -q 'no symbols'
    else
        ! readelf -S "$client/$program" | grep -q '\.symtab'
    fi || { echo "$program is installed with its symbols"; exit 1; }
done

# The release: the client as installed, with a changed library and without
# a file the installed client still has.
release="$work/release"
mkdir -p "$release"
cp -r "$client/." "$release/"
rm -f "$release/updater.exe"
head -c 250000 /dev/urandom > "$release/Core.bpl"
printf 'old core\n' > "$client/Core.bpl"
printf 'no longer released\n' > "$client/Old.bpl"
start_appserver "$appserver" "$release" "$work"
printf '[SERVER]\r\nServerMode=HTTP\r\n[HTTP]\r\nURL=http://127.0.0.1:%s/\r\n' "$port" > "$client/Zuv2Clnt.ini"
echo "== reference application server on http://127.0.0.1:$port/"

mkdir -m 700 "$work/run"
if ((windows)); then
    unset WINEPATH
    export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" \
        WINEQT_QPA_PLATFORM=offscreen
    wineboot --init > /dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f > /dev/null 2>&1
    wineserver -w
    # The parameters in the registry, under the key of the client's version
    # (the version resource of MainController.exe), read back from it.
    key='HKCU\Software\Tesmar\ClientUpdater\1.0\Updater'
    wine reg add "$key" /v UpdateKind /t REG_DWORD /d 2 /f > /dev/null 2>&1
    echo "== registry: $(wine reg query "$key" /v UpdateKind 2> /dev/null | tr -d '\r' | grep UpdateKind | xargs)"
    export SAMPLECLIENT_RECORD="$(winepath -w "$work/restart.txt")"
    boot_log="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/ClientUpdater/ClientLog/ZuvBoot.log"
    start_client() { wine "$client/MainController.exe" "$@"; }
else
    export UPDATER_REGISTRY_DIR="$work/registry" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/run" \
        SAMPLECLIENT_RECORD="$work/restart.txt" QT_QPA_PLATFORM=offscreen
    boot_log="$work/data/ClientUpdater/ClientLog/ZuvBoot.log"
    start_client() { "$client/MainController.exe" "$@"; }
fi
echo; echo "== client folder before the update"; listing "$client" | grep -v -e '\.dll ' -e '/platforms/\|/styles/\|/tls/'

echo
echo "== MainController.exe /UPDATE  (the client hands the update over to updater.exe and ends)"
start_client /UPDATE
# The restarted client writes its record; the updater ends right after.
for _ in $(seq 1200); do [[ -f $work/restart.txt ]] && break; sleep 0.1; done
for _ in $(seq 300); do pgrep -f "$(basename "$work").*updater.exe" > /dev/null || break; sleep 0.1; done

echo; echo "== boot log"; cat "$boot_log" 2> /dev/null || echo "(none)"
echo; echo "== the client was started again with"
[[ -f $work/restart.txt ]] || { echo "(not restarted)"; exit 1; }
tr -d '\r' < "$work/restart.txt"
echo; echo "== client folder after the update"; listing "$client" | grep -v -e '\.dll ' -e '/platforms/\|/styles/\|/tls/'
if cmp -s "$client/Core.bpl" "$release/Core.bpl" && [[ ! -e $client/Old.bpl ]] &&
    grep -q '/AFTERUPDATE' "$work/restart.txt"; then
    echo "The client folder now matches the release."
else
    echo "The client folder does not match the release."
    exit 1
fi
