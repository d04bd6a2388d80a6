#!/usr/bin/env bash
# Builds the Debian package (tidemarker_<version>_<arch>.deb) into
# build-package/, compiling only the program and the updater (no tests,
# tools or benchmarks), and says how to install it.
# Usage: scripts/package.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package}
scripts/deps.sh
scripts/build.sh "$dir" -DTIDEMARKER_BUILD_TESTS=OFF -DTIDEMARKER_BUILD_TOOLS=OFF -DTIDEMARKER_BUILD_BENCH=OFF
deb=$(cd "$dir" && cpack -G DEB | tee /dev/stderr | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
[ -n "$deb" ] || { echo "CPack named no package" >&2; exit 1; }
echo "Install it with: sudo apt install $deb"
