#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60) each, with its dictionary and a
# copy of its seed corpus in a temporary directory, and prints per target the
# executions run and the coverage reached (libFuzzer's final statistics). Builds
# build-fuzz with clang++ first when needed. A crash, hang (5 s), leak or
# sanitizer report stops that target; its input is kept in the temporary
# directory (named in the output) and the script ends with status 1.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#   FUZZ_JOBS=n   targets run at once (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
jobs="${FUZZ_JOBS:-4}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cc; do targets+=("$(basename "$f" .cc)"); done
fi

# Only the targets are built: the same build may hold the test programs too
# (.ci/sanitize).
if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DVELLOMAR_FUZZ=ON -DVELLOMAR_TESTS=OFF >/dev/null
fi
if ! out="$(cmake --build build-fuzz -j "$jobs" --target "${targets[@]}" 2>&1)"; then
  echo "$out"
  exit 1
fi

work="$(mktemp -d /tmp/vellomar-fuzz-run-XXXXXX)"
run_one() {
  local t="$1" dir="$work/$1"
  mkdir -p "$dir/corpus"
  cp fuzz/corpus/"$t"/* "$dir/corpus/" 2>/dev/null || true
  local dict=()
  [ -f fuzz/dict/"$t".dict ] && dict=(-dict="$PWD/fuzz/dict/$t.dict")
  (cd "$dir" && "$OLDPWD/build-fuzz/fuzz/$t" "${dict[@]}" -max_total_time="$seconds" -timeout=5 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" >"$dir/log.txt" 2>&1)
}
export -f run_one
export work seconds

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {} || echo {} >>"$work/failed"' || true

printf '%-24s %12s %8s %8s %10s\n' target executions cov ft exec/s
for t in "${targets[@]}"; do
  log="$work/$t/log.txt"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  last=$(grep -E '^#[0-9]+' "$log" | grep 'cov:' | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || echo "?")
  rate=$(( runs / (seconds > 0 ? seconds : 1) ))
  printf '%-24s %12s %8s %8s %10s\n' "$t" "$runs" "$cov" "$ft" "$rate"
done
if [ -f "$work/failed" ]; then
  status=1
  while read -r t; do
    echo "FAILED: $t (log and input in $work/$t)"
    grep -E 'ERROR|SUMMARY|Test unit written' "$work/$t/log.txt" | head -5 || true
  done <"$work/failed"
else
  rm -rf "$work"
fi
exit "$status"
