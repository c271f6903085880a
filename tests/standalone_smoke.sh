#!/usr/bin/env bash
# Starts the standalone program (needs a display, e.g. under xvfb-run), lets it run,
# then asks it to quit with SIGINT: it must still be running and must exit cleanly.
set -u
app="$1"
run_seconds="${2:-4}"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

HOME="$home" "$app" >"$home/log" 2>&1 &
pid=$!

sleep "$run_seconds"
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "standalone exited early with code $?"
    cat "$home/log"
    exit 1
fi

kill -INT "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done

if kill -0 "$pid" 2>/dev/null; then
    echo "standalone did not quit within 10 s"
    kill -KILL "$pid"
    exit 1
fi

wait "$pid"
code=$?
if [ "$code" -ne 0 ]; then
    echo "standalone exited with code $code"
    cat "$home/log"
    exit 1
fi
echo "standalone started and quit cleanly"
