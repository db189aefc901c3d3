#!/usr/bin/env bash
# Pictures of the graph screen in real terminals for docs/ (needs xvfb, xterm, xdotool
# and imagemagick): sixel in xterm at 100 x 40 and 200 x 60, and the text presenter at
# 80 x 25 and 160 x 50 (with the cursor's read-out), in a font that has braille.
# Run after building; KIRVAN=path picks another binary, PREFIX another file name start.
set -eu
cd "$(dirname "$0")/.."
kirvan=$(realpath "${KIRVAN:-${BUILD:-build}/kirvan}")
prefix=${PREFIX:-docs/graph}
work=$(mktemp -d)
cp examples/butter5.net "$work/"
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 2000x1300x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

# shot GEOMETRY OUT GRAPHICS [KEYS...]: the graph of node 3, then the keys, then the window
shot() {
    local geometry=$1 out=$2 graphics=$3
    shift 3
    (cd "$work" && exec env KIRVAN_GRAPHICS="$graphics" xterm -geometry "$geometry+0+0" -bg black -fg gray \
        -fa Mono -fs 10 -ti vt340 -xrm 'XTerm*decGraphicsID: vt340' -xrm 'XTerm*numColorRegisters: 256' \
        -e "$kirvan" butter5.net) &
    local term=$! id=""
    for _ in $(seq 100); do
        id=$(xdotool search --pid "$term" 2>/dev/null | tail -n1) && [ -n "$id" ] && break
        sleep 0.1
    done
    xdotool windowfocus --sync "$id"
    sleep 0.5
    for k in Return Return Return Return Return Return Return Return Return 3 Return "$@"; do
        xdotool key --window "$id" "$k"
        sleep 0.1
    done
    sleep 2
    import -window "$id" "$out"
    kill "$term" 2>/dev/null || true
    wait "$term" 2>/dev/null || true
}

shot 100x40 "$prefix-sixel-xterm-100x40.png" sixel
shot 200x60 "$prefix-sixel-xterm-200x60.png" sixel
shot 80x25 "$prefix-text-80x25.png" text
shot 160x50 "$prefix-text-160x50.png" text space Right Right Right Right Right Right Right Right Right Right \
    ctrl+Right ctrl+Right ctrl+Right ctrl+Right ctrl+Right
echo "wrote $prefix-sixel-xterm-100x40.png $prefix-sixel-xterm-200x60.png $prefix-text-80x25.png $prefix-text-160x50.png"
