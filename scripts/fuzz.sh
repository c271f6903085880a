#!/usr/bin/env bash
# Builds the state fuzzer with clang-14 (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# in its own build directory and runs it for a bounded time from a freshly written seed corpus.
# Exits non-zero on a crash, a sanitizer report, a hang or a non-finite output sample.
# Usage: scripts/fuzz.sh [seconds]   (default 60; build dir: $ORVANTH_FUZZ_BUILD_DIR or build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build_dir="${ORVANTH_FUZZ_BUILD_DIR:-build-fuzz}"

scripts/install-deps.sh

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" "${generator[@]}" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORVANTH_FUZZ=ON -DORVANTH_BUILD_TESTS=OFF -DORVANTH_BUILD_BENCH=OFF
fi
cmake --build "$build_dir" --parallel "$(nproc)" --target orvanth_state_fuzz orvanth_state_seeds

seeds="$build_dir/fuzz/seeds"
corpus="$build_dir/fuzz/corpus"
artifacts="$build_dir/fuzz/artifacts"
rm -rf "$seeds"
mkdir -p "$corpus" "$artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

"$build_dir/fuzz/orvanth_state_seeds" "$seeds"
echo "seed corpus: $(ls "$seeds" | wc -l) states in $seeds"

# New inputs go to the first directory; the seeds are only read.
"$build_dir/fuzz/orvanth_state_fuzz" \
    -max_total_time="$seconds" \
    -timeout=10 \
    -dict=fuzz/state.dict \
    -artifact_prefix="$artifacts/" \
    -print_final_stats=1 \
    "$corpus" "$seeds"
