#!/usr/bin/env bash
# Builds the test suite with sanitizers and runs it.
#   scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, every test but the
#                                 long reverb-tail sweeps
#   scripts/sanitize.sh thread    ThreadSanitizer, the tests that run threads together
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:-address}"
case "$kind" in
    address) flags="address;undefined"; dir=build-asan; filter="" ;;
    thread)  flags="thread";            dir=build-tsan; filter="Concurrent" ;;
    *) echo "usage: $0 address|thread" >&2; exit 2 ;;
esac

scripts/install-deps.sh
ORVANTH_BUILD_TARGET=orvanth_tests scripts/build.sh "$dir" -DORVANTH_SANITIZE="$flags" -DORVANTH_BUILD_BENCH=OFF -DORVANTH_BUILD_HOST_TESTS=OFF

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp"

cd "$dir"
args=(--output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 1800 -LE "standalone|long")
if [ -n "$filter" ]; then args+=(-R "$filter"); fi
xvfb-run -a -s "-screen 0 1920x1080x24" ctest "${args[@]}"
