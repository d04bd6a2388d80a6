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
# The market simulator stands in for the exchange; its ready line names its
# base URLs under the keys the endpoint file uses (other keys are ignored).
../tools/marketsim/marketsim > marketsim.ready 2> marketsim.log & sim=$!
trap 'kill $sim 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s marketsim.ready ] && break; sleep 0.1; done
head -n1 marketsim.ready > data/endpoints.json
if [ -n "${DISPLAY:-}" ]; then
  ../Tidemarker
  exit
fi
# No display: run under Xvfb for a while and keep a screenshot.
echo "No DISPLAY: running under Xvfb for ${DEMO_SECONDS:-20} s"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  ../Tidemarker & pid=$!
  sleep "${DEMO_SECONDS:-20}"
  import -window root screenshot.png
  kill $pid; wait $pid 2>/dev/null || true'
echo "Screenshot: $(pwd)/screenshot.png"
