#!/usr/bin/env bash
# Renders every window of the program offscreen into PNG files for review
# and prints the folder that holds them.
# Usage: scripts/screenshots.sh [build-dir] [output-dir]   (default: build, a new temporary folder)
# SCALE=2 renders at QT_SCALE_FACTOR 2 (default 1).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
out=${2:-$(mktemp -d /tmp/uishots.XXXXXX)}
cmake --build "$build" --target uishots -j2 >&2
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=${SCALE:-1} "$build/apps/uishots/uishots" "$out"
