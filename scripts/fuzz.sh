#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) into build-fuzz/ and
# runs every target for the given time on its seed corpus and dictionary.
# Usage: scripts/fuzz.sh [seconds-per-target] [target...]   (default: 600, all)
#   FUZZ_JOBS=n   targets running at the same time (default 2)
#   FUZZ_BUILD=d  build folder (default build-fuzz)
# Needs Debian's clang package. New inputs go to $FUZZ_BUILD/fuzz/work/<target>,
# logs to $FUZZ_BUILD/fuzz/logs, failing inputs to $FUZZ_BUILD/fuzz/findings/<target>.
# A finding is kept as tests/fuzz/regressions/<target>/<name> and becomes a
# unit test; the build target fuzz_replay runs every target over its seeds and
# regressions once. Ends with one line per target: runs, seconds, findings.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
build=${FUZZ_BUILD:-$here/build-fuzz}
jobs=${FUZZ_JOBS:-2}

command -v clang++ >/dev/null || { echo "clang is missing: apt-get install clang" >&2; exit 2; }
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DUPDATER_BUILD_FUZZ=ON -DUPDATER_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/tests/fuzz/fuzz_*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

out=$build/fuzz
mkdir -p "$out/logs"
run_one() {
  local t=$1 options=() inputs=("$out/work/$t" "$here/tests/fuzz/corpus/$t")
  mkdir -p "$out/work/$t" "$out/findings/$t"
  [ -f "$here/tests/fuzz/$t.dict" ] && options+=(-dict="$here/tests/fuzz/$t.dict")
  [ -d "$here/tests/fuzz/regressions/$t" ] && inputs+=("$here/tests/fuzz/regressions/$t")
  # The first folder receives the new inputs; the committed ones stay as they are.
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$out/findings/$t/" "${options[@]}" "${inputs[@]}" >"$out/logs/$t.log" 2>&1 || true
}

# At most $jobs targets at a time.
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  echo "fuzzing $t for ${seconds}s"
  run_one "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
  runs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$out/logs/$t.log" | tail -1 || true)
  found=$(find "$out/findings/$t" -type f | wc -l)
  echo "$t: ${runs:-no final stats (see $out/logs/$t.log)}, findings: $found"
  [ "$found" -eq 0 ] || status=1
done
exit $status
