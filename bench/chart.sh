#!/usr/bin/env bash
# The chart benchmark with its comparison: installs QCustomPlot and Qt Charts
# when missing, builds, and runs. Extra arguments go to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh libqcustomplot-dev libqt5charts5-dev
scripts/build.sh
cmake build >/dev/null # picks up libraries installed after the first configure
cmake --build build --target bench_chart
exec build/bench/bench_chart --benchmark_repetitions=7 --benchmark_report_aggregates_only=true "$@"
