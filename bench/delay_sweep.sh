#!/usr/bin/env bash
# What --delay costs a scripted sweep: 641 points of the 100-node LC ladder and of the
# bundled fifth-order Butterworth, whole processes, the CSV with and without the group
# delay and continuous phase.  Usage: bench/delay_sweep.sh [build dir]   (needs hyperfine)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${KIRVAN:-${1:-$here/../build}/kirvan}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for net in "$here/ladder100.net:100" "$here/../examples/butter5.net:3"; do
  file=${net%:*} node=${net##*:}
  hyperfine --warmup 3 --runs 20 -N \
    "$bin --csv $work/plain.csv --segments 640 --node $node $file" \
    "$bin --csv $work/delay.csv --segments 640 --node $node --delay $file"
done
