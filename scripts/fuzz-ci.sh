#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs each for a bounded time from its corpus in fuzz/corpus/<target>/.  Fails on any
# crash, sanitizer report, leak or input that runs longer than FUZZ_TIMEOUT seconds (60:
# under the sanitizers and the coverage counters an interactive run of 300 graph keys
# over thousands of decades takes some 25 s, and a true hang never ends).
#
#   scripts/fuzz-ci.sh                     every target, FUZZ_SECONDS (60) each
#   FUZZ_SECONDS=600 scripts/fuzz-ci.sh    a longer local run, for the figures
#   scripts/fuzz-ci.sh interactive_run     one target (or several) by name
#   FUZZ_MERGE=1 scripts/fuzz-ci.sh        afterwards, the corpus in the repo takes the new
#                                          units that add edges (-merge=1), no others
#
# The targets run side by side, JOBS (the processor count) at a time.  New units found
# go to a scratch folder, not into the repo, unless FUZZ_MERGE=1.
# Artifacts of a failure (crash-*, leak-*, timeout-*) land in FUZZ_ARTIFACTS
# (build-fuzz/artifacts).  The last lines of each run, with "cov:" and the final
# statistics, are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${FUZZ_SECONDS:-60}
timeout_s=${FUZZ_TIMEOUT:-60}
build=${FUZZ_BUILD:-build-fuzz}
artifacts=${FUZZ_ARTIFACTS:-$root/$build/artifacts}
jobs=${JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIRVAN_FUZZ=ON -DKIRVAN_SANITIZE=ON -DKIRVAN_BENCH=OFF >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do
    n=$(basename "$f" .cpp)
    targets+=("${n%_fuzz}")
  done
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]/%/_fuzz}"

mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}

# One target: its run, then the merge when asked.  Prints its figures, or the end of
# its log on a failure; the exit status says which.
fuzz_one() {
  local t=$1 bin=$root/$build/${1}_fuzz corpus=$root/fuzz/corpus/$1 log=$scratch/$1.log status=0
  local dict=()
  mkdir -p "$corpus" "$scratch/$t"
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  # The scratch folder comes first: libFuzzer writes the new units into it.
  "$bin" -max_total_time="$seconds" -timeout="$timeout_s" -print_final_stats=1 \
    -artifact_prefix="$artifacts/$t-" "${dict[@]}" "$scratch/$t" "$corpus" >"$log" 2>&1 || status=$?
  {
    echo "== $t: $seconds s"
    if [ $status -eq 0 ]; then
      grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)' "$log" | tail -2 || true
      grep -E '^stat::' "$log" || true
    else
      tail -60 "$log"
    fi
    if [ "${FUZZ_MERGE:-0}" = 1 ]; then
      "$bin" -merge=1 -use_counters=0 -timeout="$timeout_s" "${dict[@]}" "$corpus" "$scratch/$t" \
        >"$scratch/$t.merge.log" 2>&1
      echo "   corpus: $(ls "$corpus" | wc -l) units"
    fi
  } >"$scratch/$t.report"
  return $status
}

# The targets run side by side, as many at once as there are processors.
declare -A pids=()
running=0
for t in "${targets[@]}"; do
  if [ $running -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  pids[$t]=$!
  running=$((running + 1))
done
failed=()
for t in "${targets[@]}"; do
  wait "${pids[$t]}" || failed+=("$t")
  cat "$scratch/$t.report"
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]} (artifacts in $artifacts)" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, no failure"
