#!/usr/bin/env bash
# Retakes the README's picture of the standalone program: builds it, opens it on a private Xvfb
# display with a fresh home (no saved settings, no sound device), waits until its timer has
# filled the panel, and grabs its window.
#
#   scripts/screenshot.sh [build-dir] [output.png]     default: build docs/standalone-screenshot.png
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
out="${2:-docs/standalone-screenshot.png}"
settle_seconds="${SCREENSHOT_SETTLE_SECONDS:-3}"

scripts/install-deps.sh
ORVANTH_BUILD_TARGET=Orvanth_Standalone scripts/build.sh "$build_dir" >/dev/null
app="$build_dir/Orvanth_artefacts/RelWithDebInfo/Standalone/Orvanth"
[ -x "$app" ] || { echo "no standalone program at $app"; exit 1; }

# A display number nobody uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done

work="$(mktemp -d)"
pids=()
cleanup()
{
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1280x720x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 1 100); do
    xwininfo -root >/dev/null 2>&1 && break
    sleep 0.1
done

HOME="$work" "$app" >"$work/app.log" 2>&1 &
pids+=($!)

# The program's top-level window, once it is mapped at its full size.
window=""
for _ in $(seq 1 300); do
    window="$(xwininfo -root -children 2>/dev/null | awk '/"Orvanth"/ { print $1; exit }')"
    if [ -n "$window" ] && xwininfo -id "$window" | grep -q "Map State: IsViewable"; then break; fi
    window=""
    sleep 0.1
done
[ -n "$window" ] || { echo "the standalone window did not appear"; cat "$work/app.log"; exit 1; }

sleep "$settle_seconds"
mkdir -p "$(dirname "$out")"
import -window "$window" "png:$work/shot.png"
# No time stamps or other chunks that change between identical pictures.
convert "$work/shot.png" -strip "png:$out"
echo "wrote $out ($(identify -format '%wx%h' "$out"))"
