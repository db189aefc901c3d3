#!/usr/bin/env bash
# What the noise analysis costs a scripted run: 641 points of the 100-node LC ladder and of
# the 20-variable active filter, whole processes on every processor, the plain sweep's
# table of the output node against --noise (the output and input densities and each
# noisy element's share at every point) and --noise-total (the integral over the sweep,
# 15 point solves a step).  Usage: bench/noise_vs_table.sh [build dir]
# (needs hyperfine)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${KIRVAN:-${1:-$here/../build}/kirvan}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for net in "$here/ladder100.net:100:0.001:10" "$here/active20.net:20:10:100000"; do
  IFS=: read -r file node from to <<<"$net"
  sweep="--hz --from $from --to $to --segments 640 --node $node"
  hyperfine --warmup 3 --runs 30 -N \
    "$bin --table $work/plain.ana $sweep $file" \
    "$bin --noise $work/noise.csv $sweep $file" \
    "$bin --noise-total $work/total.csv $sweep $file"
done
