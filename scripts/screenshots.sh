#!/usr/bin/env bash
# Renders every window of the program offscreen into PNG files for review
# and prints the folder that holds them.
# Usage: scripts/screenshots.sh [--windows|--x11] [build-dir] [output-dir]
#   (default: build, or build-win with --windows; a new temporary folder)
# --windows renders with the Windows build under wine (its dependency prefix
# and wine prefix as scripts/test-windows.sh makes them), for a look beside
# the Linux renderings: the same windows, texts and fonts.
# --x11 shows the windows on the X server that DISPLAY names and grabs them
# from its screen, as a person sees them; the run fails (exit code 1) when a
# window's pixels there are all of one colour, that is, never painted.
# SCALE=2 renders at scale factor 2 (default 1); SCREEN=WxH sets the
# offscreen screen (default 1920x1080), which the dialogs size themselves by.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
windows=0
x11=0
if [[ ${1:-} == --windows ]]; then windows=1; shift; fi
if [[ ${1:-} == --x11 ]]; then x11=1; shift; fi
if ((windows)); then build=${1:-$here/build-win}; else build=${1:-$here/build}; fi
out=${2:-$(mktemp -d /tmp/uishots.XXXXXX)}
screen=${SCREEN:-1920x1080}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cat >"$out/screen.json" <<JSON
{ "screens": [ { "name": "review", "x": 0, "y": 0, "width": ${screen%x*}, "height": ${screen#*x},
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
if ((windows)); then
  prefix=$("$here/scripts/windows/build.sh" "$build" uishots | tail -n 1)
  build=$(cd "$build" && pwd)
  source "$here/scripts/windows/wine-env.sh" "$prefix" "$build"
  # Wine's own processes of this prefix end with the renderings, unless the
  # caller (the lane) keeps its wineserver.
  [[ ${UPDATER_KEEP_WINESERVER:-0} == 1 ]] || trap 'wineserver -k 2>/dev/null || true' EXIT
  # Qt splits the platform's options at every ":", a drive's included: the
  # file is named without one (wine's current drive, Z:, is the root).
  WINEQT_QPA_PLATFORM="offscreen:configfile=$out/screen.json" WINEQT_SCALE_FACTOR=${SCALE:-1} \
    wine "$build/apps/uishots/uishots.exe" "$(winepath -w "$out")" >&2
elif ((x11)); then
  cmake --build "$build" --target uishots -j2 >&2
  : "${DISPLAY:?--x11 needs the X server in DISPLAY}"
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=${SCALE:-1} "$build/apps/uishots/uishots" "$out" >&2
else
  cmake --build "$build" --target uishots -j2 >&2
  QT_QPA_PLATFORM="offscreen:configfile=$out/screen.json" QT_SCALE_FACTOR=${SCALE:-1} \
    "$build/apps/uishots/uishots" "$out" >&2
fi
echo "$out"
