#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for
# the given number of seconds (default 60) from its seed corpus in
# fuzz/corpus/<target>/, two at a time at low priority, then runs everything
# it kept once more looking for leaks. New inputs go to
# build-fuzz/corpus/<target>/, never into the repository. Exits non-zero when
# any target reports a crash, a leak, a time-out or a sanitizer finding; the
# input that caused it is left in build-fuzz/findings/<target>/.
# Usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/deps.sh clang libclang-rt-dev

if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTIDEMARKER_FUZZ=ON -DTIDEMARKER_BUILD_TESTS=OFF -DTIDEMARKER_BUILD_BENCH=OFF -DTIDEMARKER_BUILD_TOOLS=OFF
fi
cmake --build build-fuzz --target fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# Leaks are looked for in a second pass over everything the fuzzing kept,
# with full stacks on allocation, so that the one leak of Qt's own listed in
# cmake/sanitizers/lsan.supp can be named exactly (Qt has no frame pointers).
# Full stacks on every allocation while fuzzing would slow the targets that
# parse with Qt ten to fifty times; crashes and every other report stay fatal
# during the fuzzing itself.
fuzz_asan=detect_leaks=0:detect_stack_use_after_return=1
leak_asan=detect_leaks=1:fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$PWD/cmake/sanitizers/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$PWD/cmake/sanitizers/ubsan.supp
export QT_QPA_PLATFORM=offscreen

run() {
  # Absolute paths: each target works in a temporary folder of its own.
  local target=$1 work=$PWD/build-fuzz/corpus/$1 findings=$PWD/build-fuzz/findings/$1
  mkdir -p "$work" "$findings"
  ASAN_OPTIONS=$fuzz_asan nice -n 10 "build-fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "$PWD/fuzz/corpus/$target" >"build-fuzz/$target.log" 2>&1 || return 1
  ASAN_OPTIONS=$leak_asan nice -n 10 "build-fuzz/fuzz/$target" -runs=0 -timeout=60 -rss_limit_mb=4096 \
    -artifact_prefix="$findings/" "$work" "$PWD/fuzz/corpus/$target" >"build-fuzz/$target.leaks.log" 2>&1
}

failed=()
pids=()
names=()
finish() {
  local i=$1
  if wait "${pids[$i]}"; then
    echo "$(summary "${names[$i]}")"
  else
    echo "FAILED ${names[$i]}: see build-fuzz/${names[$i]}.log and .leaks.log"
    failed+=("${names[$i]}")
  fi
}
summary() {
  local log=build-fuzz/$1.log
  printf '%-22s %s execs in %s s, coverage %s, corpus %s\n' "$1" \
    "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)" \
    "$(sed -n 's/^stat::.*//; s/.*Done \([0-9]*\) runs in \([0-9]*\) second.*/\2/p' "$log" | tail -1)" \
    "$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)" \
    "$(grep -o 'corp: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
}

# Two at a time: the machine is shared, and each target is single-threaded.
for target in "${targets[@]}"; do
  if [ ${#pids[@]} -eq 2 ]; then
    finish 0
    pids=("${pids[1]}"); names=("${names[1]}")
  fi
  run "$target" &
  pids+=($!); names+=("$target")
done
for i in "${!pids[@]}"; do finish "$i"; done

if [ ${#failed[@]} -ne 0 ]; then
  echo "Fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
