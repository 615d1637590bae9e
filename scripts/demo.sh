#!/usr/bin/env bash
# Demo: installs what is missing, builds, publishes a small client release with
# the reference application server on 127.0.0.1 and walks through the
# exchanges an updater run makes with it (anonymous login, the published
# resource description, the comparison of an empty client folder with the
# release, the first part of a file, logout), printing each reply; then runs
# updater.exe as a client hands an update over to it.
# Usage: scripts/demo.sh [--windows] [build-dir]   (default: build)
#   --windows: the updater's run is the Windows build's, under wine (the
#   dependency prefix is built first when missing: 30-45 minutes once per
#   machine; the Windows build goes to <build-dir>-win).
set -euo pipefail
source "$(dirname "$0")/appserver.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
windows=0
if [[ ${1:-} == --windows ]]; then windows=1; shift; fi
build=${1:-$here/build}
"$here/scripts/setup.sh" "$build" >/dev/null
if ((windows)); then
  win_build="$build-win"
  "$here/scripts/windows/build.sh" "$win_build" updater sampleclient >/dev/null
fi
command -v curl >/dev/null || { apt-get install -y -qq curl >/dev/null; }

work=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# A release: the client's files in their installed layout.
mkdir -p "$work/release/FORMS" "$work/release/Help"
cp "$build/apps/sampleclient/MainController.exe" "$work/release/MainController.exe"
printf 'server interface library\n' > "$work/release/servintf.dll"
head -c 250000 /dev/urandom > "$work/release/Core.bpl"
printf 'form\n' > "$work/release/FORMS/Main.dfm"
printf 'help\n' > "$work/release/Help/index.html"
start_appserver "$build/apps/appserver/appserver" "$work/release" "$work"
url="http://127.0.0.1:$port/"
echo "Reference application server on $url, release in $work/release"

trust() { printf '%s' "$1$2" | md5sum | cut -d' ' -f1; }
task() { # name action attributes inner
  local head="<$1 action=\"$2\" $3 TRUST_CODE=\"$(trust "$1" "$2")\" compress_result=\"0\""
  if [ -z "$4" ]; then printf '%s/>' "$head"; else printf '%s>%s</%s>' "$head" "$4" "$1"; fi
}
run() { # sessionid task
  curl -s --data-urlencode "method=job_process" --data-urlencode "sessionid=$1" --data-urlencode "task=$2" "$url"
}
show() { echo; echo "== $1"; cut -c1-400 <<<"$2"; }

reply=$(run 0 "$(task SESSIONPROVIDER authentication 'LOGIN="nobody" PASSWORD="ver3:D41D8CD98F00B204E9800998ECF8427E" BUDGET_ID="0" CURDATE="2026-12-16"' '')")
show "login as nobody" "$reply"
sid=$(sed -n 's/.*SESSION_ID="\([0-9]*\)".*/\1/p' <<<"$reply")

show "published update parameters" "$(run "$sid" "$(task CLIENTUPDATE get_resource_description '' '')")"
show "compare an empty client folder with the release" \
  "$(run "$sid" "$(task CLIENTUPDATE compare_files '' '<FILE/><RESOURCE><RESOURCE NAME="CLIENT"/></RESOURCE>')")"
show "first part of Core.bpl" \
  "$(run "$sid" "$(task CLIENTUPDATE get_file 'file_name="Core.bpl" max_size="100000" offset="0"' '')")"
show "logout" "$(run "$sid" "$(task SESSIONPROVIDER logout "SESSION_ID=\"$sid\"" '')")"

# The updater's own run, as a client hands an update over to it: the build
# installed into a client folder (cmake --install), a release of that client
# on a reference server of its own, and the hand-off: the client starts
# updater.exe and ends; the updater waits for it, updates, restarts the
# client with /AFTERUPDATE and ends; unattended, so nothing waits for a
# person. With --windows, the Windows build does the same under wine.
kill "$server_pid" 2>/dev/null; server_pid=
echo
if ((windows)); then
  "$here/scripts/client-folder-update.sh" "$win_build" "$build/apps/appserver/appserver" --windows
else
  "$here/scripts/client-folder-update.sh" "$build" "$build/apps/appserver/appserver"
fi
