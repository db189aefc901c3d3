#!/usr/bin/env bash
# Whole-process comparison: a 641-point logarithmic sweep of the 100-node LC ladder by
# `kirvan --table` against ngspice's AC analysis of the same circuit at the same points.
# Usage: bench/table_vs_ngspice.sh [build dir]   (needs hyperfine and ngspice)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${KIRVAN:-${1:-$here/../build}/kirvan}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same ladder as a SPICE deck: Z (V-, V+, Rs, Vr) becomes a 1 V source behind Rs.
awk 'NR == 1 { next }
     /^Z/ { print "VS s " $2 " AC " $5; print "RS s " $3 " " $4; next }
     { print }' "$here/ladder100.net" > "$work/elements"
# 641 points from 0.2 to 5 rad/s: 0.2/(2 pi) to 5/(2 pi) Hz, 640 intervals over
# log10(25) = 1.39794 decades, so 457.8 points per decade.
{
  echo "ladder of 100 nodes"
  cat "$work/elements"
  echo ".control"
  echo "ac dec 457.82 0.0318309886 0.795774715"
  echo "wrdata $work/ngspice.out vdb(100) vp(100)"
  echo "quit 0"
  echo ".endc"
  echo ".end"
} > "$work/ladder.cir"

hyperfine --warmup 2 --runs 15 -N \
  "$bin --table $work/kirvan.ana --segments 640 --node 100 $here/ladder100.net" \
  "ngspice -b $work/ladder.cir"
echo "rows: kirvan $(($(wc -l < "$work/kirvan.ana") - 4)), ngspice $(wc -l < "$work/ngspice.out")"
