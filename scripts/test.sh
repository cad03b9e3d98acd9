#!/usr/bin/env bash
# Builds QuillPost with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test. With --tsan, builds a ThreadSanitizer variant (build-tsan/)
# and runs every test under it instead. QP_WERROR=ON in the environment makes
# every compiler warning an error (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

"$(pwd)/scripts/install-deps.sh"
# The printing tests print through a real CUPS queue: CTest starts a CUPS
# scheduler of their own for them (scripts/private-cups.sh).

jobs=$(nproc 2>/dev/null || echo 2)
export QT_QPA_PLATFORM=offscreen

werror="-DQP_WERROR=${QP_WERROR:-OFF}"

if [ "${1:-}" = "--tsan" ]; then
  cmake -S . -B build-tsan -DQP_TSAN=ON -DQP_BENCH=OFF "$werror" >/dev/null
  cmake --build build-tsan -j "$jobs"
  cd build-tsan
  # A report fails the test executable (exit 66) after it has run in full.
  TSAN_OPTIONS="halt_on_error=0 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
    ctest --output-on-failure -j "$jobs" --timeout 900
  exit 0
fi

cmake -S . -B build-test -DQP_SANITIZE=ON "$werror" >/dev/null
cmake --build build-test -j "$jobs"
cd build-test
ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1" \
  ctest --output-on-failure -j "$jobs" --timeout 900
