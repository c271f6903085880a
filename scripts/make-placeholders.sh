#!/usr/bin/env bash
# Rebuilds the placeholder panel pictures in Resources/ from tools/placeholders.
# Not part of the normal build; run it after changing the generator and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build-placeholders}"
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

cmake -S tools/placeholders -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel "$(nproc)"
"$build_dir/orvanth_placeholders_artefacts/Release/orvanth_placeholders" Resources
