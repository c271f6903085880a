#!/usr/bin/env bash
# Installs what is needed, builds, puts the VST3 into ~/.vst3 and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh build

artefacts=build/Orvanth_artefacts/RelWithDebInfo
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Orvanth.vst3"
cp -R "$artefacts/VST3/Orvanth.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Orvanth.vst3"

exec "$artefacts/Standalone/Orvanth"
