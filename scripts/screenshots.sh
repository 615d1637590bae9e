#!/usr/bin/env bash
# Renders every window of the program offscreen into PNG files for review
# and prints the folder that holds them.
# Usage: scripts/screenshots.sh [build-dir] [output-dir]   (default: build, a new temporary folder)
# SCALE=2 renders at QT_SCALE_FACTOR 2 (default 1); SCREEN=WxH sets the
# offscreen screen (default 1920x1080), which the dialogs size themselves by.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$(mktemp -d /tmp/uishots.XXXXXX)}
screen=${SCREEN:-1920x1080}
mkdir -p "$out"
cmake --build "$build" --target uishots -j2 >&2
cat >"$out/screen.json" <<JSON
{ "screens": [ { "name": "review", "x": 0, "y": 0, "width": ${screen%x*}, "height": ${screen#*x},
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
QT_QPA_PLATFORM="offscreen:configfile=$out/screen.json" QT_SCALE_FACTOR=${SCALE:-1} \
  "$build/apps/uishots/uishots" "$out"
