#!/usr/bin/env bash
# The Windows build: updater.exe, the sample client and (with no targets
# named) every test, cross-built with mingw-w64 against the dependency
# prefix, warnings as errors. The prefix is built first when missing
# (scripts/windows/prefix.sh, 30-45 minutes once per machine).
#
#   scripts/windows/build.sh <windows-build-dir> [target ...]
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
win_build=$(mkdir -p "${1:?usage: scripts/windows/build.sh <windows-build-dir> [target ...]}" && cd "$1" && pwd)
shift
targets=()
for target in "$@"; do targets+=(--target "$target"); done

prefix=$("$here/scripts/windows/prefix.sh" | tail -n 1)
[[ -d $prefix ]] || { echo "build.sh: no Windows prefix ($prefix)" >&2; exit 1; }

# As scripts/setup.sh: other build folders and clones reuse what ccache
# compiled. No debug information: it doubles the time of mingw's linker.
launcher=()
if command -v ccache > /dev/null 2>&1; then
    export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
    export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The build's own output goes to standard error: standard output carries only
# the prefix's path, on the last line.
cmake -S "$here" -B "$win_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DUPDATER_WIN_PREFIX="$prefix" \
    -DUPDATER_WERROR=ON -DUPDATER_FAULT_POINTS=ON "${launcher[@]}" ${CMAKE_ARGS:-} >&2
cmake --build "$win_build" -j "$(nproc)" "${targets[@]}" >&2
echo "$prefix"
