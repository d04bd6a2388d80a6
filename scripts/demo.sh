#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program in ./build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth imagemagick
scripts/build.sh
work=build/demo
mkdir -p "$work/data"
rm -rf "$work/template" && cp -r resources/template "$work/template"
cd "$work"
if [ -n "${DISPLAY:-}" ]; then
  exec ../Tidemarker
fi
# No display: run under Xvfb for a while and keep a screenshot.
echo "No DISPLAY: running under Xvfb for ${DEMO_SECONDS:-20} s"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  ../Tidemarker & pid=$!
  sleep "${DEMO_SECONDS:-20}"
  import -window root screenshot.png
  kill $pid; wait $pid 2>/dev/null || true'
echo "Screenshot: $(pwd)/screenshot.png"
