#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when
# any is missing. `apt-get update` runs once, only if something must be
# installed. Usage: scripts/deps.sh [extra packages...]
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qtbase5-dev libqt5websockets5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev
  libqt5sql5-sqlite sqlite3
  libcpp-httplib-dev libssl-dev openssl libbenchmark-dev rapidjson-dev libjemalloc-dev
  dpkg-dev file desktop-file-utils
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Not root and no sudo: install ${missing[*]} by hand" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
