#!/usr/bin/env bash
# Whole process: the sensitivity of the RC grid 9 x 9's far corner (node 81) to every
# element value at 1 kHz, `kirvan --sensitivity` writing its CSV against ngspice's
# `sens v(81) ac` at the same one frequency (which writes nothing: the analysis alone),
# side by side in one hyperfine run.  Usage: bench/sensitivity_vs_ngspice.sh [build dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${KIRVAN:-${1:-$here/../build}/kirvan}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
uptime
{
  echo "* grid9"
  awk 'NR == 1 { next } /^V/ { print $1 " " $2 " " $3 " AC " $4; next } { print }' "$here/grid9.net" | tr -d '\r'
  echo ".control"
  echo "sens v(81) ac lin 1 1000 1000"
  echo "quit 0"
  echo ".endc"
  echo ".end"
} > "$work/deck.cir"
hyperfine --warmup 3 --runs 30 -N --export-json "$work/times.json" \
  "$bin --sensitivity $work/s.csv --hz --at 0,1000 --node 81 $here/grid9.net" "ngspice -b $work/deck.cir" > /dev/null
python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"]
m = [x["median"] * 1000 for x in r]
print("  kirvan %.2f ms  ngspice %.2f ms  (ngspice / kirvan %.1f)" % (m[0], m[1], m[1] / m[0]))' "$work/times.json"
echo "  rows: $(($(wc -l < "$work/s.csv") - 1)) values"
uptime
