#!/usr/bin/env bash
# Checks the Windows dependency prefix that scripts/windows/prefix.sh built (it builds nothing):
# the expected DLLs and plugins are there, and a small consumer project (prefix-check/),
# configured with the toolchain file, finds every package, builds and passes under wine.
#
#   scripts/windows/check-prefix.sh [<prefix>]     (default: prefix.sh --print-path)
#
# Works in a temporary folder with its own wine prefix, and removes both at the end.
set -euo pipefail

SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly TOOLCHAIN="$SCRIPT_DIR/../../cmake/mingw-w64-x86_64.cmake"
readonly TRIPLE=x86_64-w64-mingw32
PREFIX=${1:-$("$SCRIPT_DIR/prefix.sh" --print-path)}

say() { printf 'check-prefix.sh: %s\n' "$*" >&2; }
[[ -d $PREFIX ]] || { say "no prefix at $PREFIX (run scripts/windows/prefix.sh)"; exit 1; }

missing=0
for f in bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6Network.dll bin/Qt6Test.dll \
         plugins/platforms/qwindows.dll plugins/platforms/qoffscreen.dll \
         plugins/tls/qopensslbackend.dll bin/libcrypto-3-x64.dll bin/libssl-3-x64.dll \
         bin/libcurl.dll bin/zlib1.dll lib/libpugixml.a lib/libgtest.a lib/libgmock.a \
         include/httplib.h lib/fonts/DejaVuSans.ttf; do
    if [[ -f $PREFIX/$f ]]; then echo "ok      $f"; else echo "MISSING $f"; missing=1; fi
done
[[ $missing -eq 0 ]] || { say "files are missing from $PREFIX"; exit 1; }

WORK=$(mktemp -d /tmp/prefix-check.XXXXXX)
export WINEPREFIX="$WORK/wine"
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

start=$(date +%s)
cmake -S "$SCRIPT_DIR/prefix-check" -B "$WORK/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DUPDATER_WIN_PREFIX="$PREFIX" > "$WORK/configure.log" 2>&1 ||
    { cat "$WORK/configure.log"; say "configure failed"; exit 1; }
cmake --build "$WORK/build" 2>&1 | tail -n 3
say "consumer configured and built in $(( $(date +%s) - start )) s"

winpath() { printf 'Z:%s' "${1//\//\\}"; }
gcc_runtime=$(dirname "$($TRIPLE-g++-posix -print-file-name=libstdc++-6.dll)")
winpthread=$(dirname "$($TRIPLE-g++-posix -print-file-name=libwinpthread-1.dll)")
WINEPATH="$(winpath "$PREFIX/bin");$(winpath "$gcc_runtime");$(winpath "$winpthread")"
export WINEPATH
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init > /dev/null 2>&1
start=$(date +%s)
rc=0
wine "$WORK/build/prefix_check.exe" || rc=$?
say "prefix_check.exe exited with $rc after $(( $(date +%s) - start )) s under wine"
exit "$rc"
