#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (headless, under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh build

cd build
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --no-tests=error --parallel "$(nproc)" --timeout 900
