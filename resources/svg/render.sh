#!/usr/bin/env bash
# Renders the hand-drawn SVG sources of this folder into the images the
# program embeds (resources/image, resources/icon). Run it after editing an
# SVG and commit the results; the build itself needs no SVG renderer.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
res="$(dirname "$here")"
tool="$(mktemp -d)/render"
g++ -std=c++17 -fPIC -O1 "$here/render.cpp" -o "$tool" $(pkg-config --cflags --libs Qt5Svg Qt5Gui)
export QT_QPA_PLATFORM=offscreen
mkdir -p "$res/image" "$res/icon"
"$tool" "$here/logo.svg" "$res/image/logo.png" 256
"$tool" "$here/logo.svg" "$res/icon/Tidemarker.ico" 64
for name in chart zoom-in zoom-out volume ordbook sig-level trash wall-history; do
  "$tool" "$here/$name.svg" "$res/icon/$name.png" 48
done
for name in sort-up sort-down; do
  "$tool" "$here/$name.svg" "$res/icon/$name.png" 16
done
rm -rf "$(dirname "$tool")"
