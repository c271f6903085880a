#!/usr/bin/env bash
# Configures and builds Orvanth (plug-in, standalone, tests, benchmarks).
# Usage: scripts/build.sh [build-dir] [extra cmake args...]
# ORVANTH_BUILD_TARGET=name builds only that target (and what it needs).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
shift || true

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
else
    cmake -S . -B "$build_dir" "$@"
fi

targets=()
if [ -n "${ORVANTH_BUILD_TARGET:-}" ]; then targets=(--target $ORVANTH_BUILD_TARGET); fi
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
