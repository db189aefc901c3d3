#!/usr/bin/env bash
# Whole process: every node of the RC ladder of 99 sections (100 variables), 641 points,
# `kirvan --csv` (real and imaginary parts, 21 digits) against `ngspice -b` writing every
# node's real and imaginary parts with wrdata, side by side in one hyperfine run.
# Usage: bench/csv_vs_ngspice.sh [build dir]   (BEFORE=path adds an earlier build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${KIRVAN:-${1:-$here/../build}/kirvan}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
uptime
{
  echo "* rc100"
  awk 'NR == 1 { next } /^V/ { print $1 " " $2 " " $3 " AC " $4; next } { print }' "$here/rc100.net" | tr -d '\r'
  echo ".control"
  echo "ac dec 128 100 1e7"
  printf 'wrdata %s' "$work/ngspice.out"
  for n in $(seq 1 100); do printf ' v(%d)' "$n"; done
  echo
  echo "quit 0"
  echo ".endc"
  echo ".end"
} > "$work/deck.cir"
runs=("$bin --csv $work/kirvan.csv --hz --from 100 --to 1e7 --segments 640 $here/rc100.net")
[ -n "${BEFORE:-}" ] && runs+=("$BEFORE --csv $work/before.csv --hz --from 100 --to 1e7 --segments 640 $here/rc100.net")
hyperfine --warmup 3 --runs 30 -N --export-json "$work/times.json" "${runs[@]}" "ngspice -b $work/deck.cir" > /dev/null
python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"]
for x in r: print("  median %6.1f ms  %s" % (x["median"] * 1000, x["command"].split()[0]))
print("  ngspice / kirvan %.2f" % (r[-1]["median"] / r[0]["median"]))' "$work/times.json"
echo "  rows: kirvan $(($(wc -l < "$work/kirvan.csv") - 1)), ngspice $(wc -l < "$work/ngspice.out")"
uptime
