#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer; build-fuzz/) and runs each one for SECONDS
# (default 60) over its corpus in fuzz/corpus/<target>/. Fails when any
# target reports a crash, a leak, a timeout or a Fatal(). QP_WERROR=ON in the
# environment makes every compiler warning an error (CI sets it).
#
#   scripts/fuzz.sh            # every target, 60 seconds each
#   scripts/fuzz.sh 10         # the short pass CI runs
#   scripts/fuzz.sh 600 qwk_packet message_base
#   scripts/fuzz.sh --seeds    # rewrite the seed files (seed-*) of every corpus
#   QP_FUZZ_ARGS="-max_len=1100000" scripts/fuzz.sh 600 soup_packet   # more libFuzzer flags
#
# A run first replays the whole corpus (the regression part), then tries new
# inputs until the time is up. New inputs go to a temporary directory, never
# into fuzz/corpus. A finding is kept as build-fuzz/findings/<target>/crash-*;
# see README.md (Fuzzing) for turning it into a corpus file and a test.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

"$root/scripts/install-deps.sh"

build=${QP_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${QP_FUZZ_JOBS:-2}
started=$(date +%s)

cmake -S . -B "$build" -DQP_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  "-DQP_WERROR=${QP_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
built=$(date +%s)
echo "== fuzz targets built in $((built - started)) s"

if [ "${1:-}" = "--seeds" ]; then
  "$build/fuzz/make_fuzz_seeds" fuzz/corpus
  echo "== seeds written to fuzz/corpus"
  exit 0
fi

seconds=60
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < "$build/fuzz/targets.txt"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$build/findings"
status=0
summary=()
for t in "${targets[@]}"; do
  [ -n "$t" ] || continue
  mkdir -p "$work/$t" "$findings/$t" "fuzz/corpus/$t"
  log="$work/$t.log"
  echo "== $t: $seconds s"
  set +e
  # Run from the work directory, so nothing a target writes lands in the tree.
  (cd "$work" && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    "$root/$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$root/$findings/$t/" ${QP_FUZZ_ARGS:-} \
    "$work/$t" "$root/fuzz/corpus/$t") >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -a 'stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  cov=$(grep -a -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1 || true)
  if [ $rc -ne 0 ]; then
    status=1
    tail -n 60 "$log"
    summary+=("$t: FAILED (exit $rc), findings in $findings/$t/")
  else
    summary+=("$t: ${execs:-?} executions, ${cov:-no coverage line}")
  fi
done

echo "== fuzzing summary ($seconds s per target; $(($(date +%s) - started)) s in all)"
printf '  %s\n' "${summary[@]}"
exit $status
