#!/usr/bin/env bash
# Rewrites the sound fingerprint files (tests/fingerprint/data/) from the current tree. Run it only
# when the sound changes on purpose, and say in the commit why it changed.
# Usage: scripts/fingerprint.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
ORVANTH_BUILD_TARGET=orvanth_render scripts/build.sh "$build_dir"
rm -f tests/fingerprint/data/*.txt
"$build_dir/bench/orvanth_render" fingerprint tests/fingerprint/data
