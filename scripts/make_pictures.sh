#!/usr/bin/env bash
# Pictures of the graphics device for docs/: the test pattern as PNG, and as sixel in a
# real xterm under Xvfb (needs xvfb, xterm and imagemagick).  Run after building.
set -eu
cd "$(dirname "$0")/.."
build=${BUILD:-build}
tool=$build/show_test_pattern
g++ -std=c++20 -O2 -Isrc scripts/show_test_pattern.cpp "$build/libkirvan_core.a" \
    $(pkg-config --libs libpng termkey) -o "$tool"
mkdir -p docs
"$tool" png docs/graphics-test-pattern.png
"$tool" png docs/graphics-test-pattern-cga.png 1 1

display=:${XDISPLAY:-5}
Xvfb "$display" -screen 0 680x540x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
# The frame at its own size in the top left of the window.
DISPLAY=$display xterm -geometry 110x40+0+0 -bg black -fg gray -ti vt340 -xrm 'XTerm*decGraphicsID: vt340' \
    -xrm 'XTerm*numColorRegisters: 256' -e "$tool" sixel 640 480 6 &
term=$!
sleep 4
DISPLAY=$display import -window root docs/sixel-xterm.png
kill $term 2>/dev/null || true
echo "wrote docs/graphics-test-pattern.png docs/graphics-test-pattern-cga.png docs/sixel-xterm.png"
