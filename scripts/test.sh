#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (benchmarks are not run).
# With --sanitize as the first argument the same suite runs from build-sanitize/,
# built with AddressSanitizer and UndefinedBehaviorSanitizer (no benchmarks);
# any report fails the test that made it. Other arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
options=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  dir=build-sanitize
  options=(-DTIDEMARKER_SANITIZE=ON -DTIDEMARKER_BUILD_BENCH=OFF)
fi
scripts/deps.sh
scripts/build.sh "$dir" "${options[@]}"
cd "$dir"
# Three at a time on two cores: most tests spend their time waiting on
# loopback sockets and timers, not computing.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j3 "$@"
