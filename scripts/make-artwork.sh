#!/usr/bin/env bash
# Rebuilds the panel pictures in Resources/ and the previews in docs/ from tools/artwork.
# Not part of the normal build, which uses the committed PNGs.
#
#   scripts/make-artwork.sh           draw into Resources/ and docs/
#   scripts/make-artwork.sh --check   draw into a scratch directory and fail unless every file
#                                     matches the committed one byte for byte
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then check=1; fi
build_dir="${ARTWORK_BUILD_DIR:-build-artwork}"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

cmake -S tools/artwork -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
tool="$build_dir/orvanth_artwork_artefacts/Release/orvanth_artwork"

if [ "$check" -eq 0 ]; then
    "$tool" Resources docs
    exit 0
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/res" "$scratch/docs"
cp Resources/orvanth_v3_manifest.json "$scratch/res/"
"$tool" "$scratch/res" "$scratch/docs" >/dev/null

status=0
for f in "$scratch"/res/*.png; do
    cmp -s "$f" "Resources/$(basename "$f")" || { echo "differs: Resources/$(basename "$f")"; status=1; }
done
for f in "$scratch"/docs/*.png; do
    cmp -s "$f" "docs/$(basename "$f")" || { echo "differs: docs/$(basename "$f")"; status=1; }
done
for f in Resources/*.png; do
    [ -f "$scratch/res/$(basename "$f")" ] || { echo "not drawn: $f"; status=1; }
done

if [ "$status" -eq 0 ]; then echo "artwork: every picture matches its generator"; fi
exit "$status"
