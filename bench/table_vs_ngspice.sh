#!/usr/bin/env bash
# Whole-process comparison: a 641-point logarithmic sweep written to a table file by
# `kirvan --table` against `ngspice -b` writing the same points of the same node to a
# file, on the circuits of bench/ (the active filter's OTAs have no SPICE form: it runs
# alone).  With --one-core both are held to one processor (taskset).
# Usage: bench/table_vs_ngspice.sh [--one-core] [build dir]   (needs hyperfine, ngspice)
# KIRVAN=path runs that program; BEFORE=path runs another one (an earlier build) in the
# same hyperfine run, for a before-and-after side by side.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pin=()
if [ "${1:-}" = --one-core ]; then
  pin=(taskset -c "$(( $(nproc) - 1 ))")
  shift
fi
bin=${KIRVAN:-${1:-$here/../build}/kirvan}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# deck netlist node start points-per-decade stop: the netlist as ngspice reads it.
source "$here/ngspice_deck.sh"

medians() {  # the machine is shared: medians say more than means; names in command order
  python3 -c 'import json, sys
for r, name in zip(json.load(open(sys.argv[1]))["results"], sys.argv[2:]):
    print("  median %6.1f ms  %s" % (r["median"] * 1000, name))' "$work/times.json" "$@"
}

compare() {  # netlist, node, start Hz, stop Hz, points per decade (none: kirvan alone)
  local options=(--table "$work/kirvan.ana" --hz --from "$3" --to "$4" --segments 640 --node "$2" "$1")
  local runs=("${pin[*]} $bin ${options[*]}") names=(kirvan)
  if [ -n "${BEFORE:-}" ]; then
    runs+=("${pin[*]} $BEFORE ${options[*]}")
    names+=(before)
  fi
  echo "== $(basename "$1"), node $2, $3 Hz to $4 Hz, 641 points ${pin[*]:+(one core)}"
  if [ -n "${5:-}" ]; then
    deck "$1" "$2" "$3" "$5" "$4"
    runs+=("${pin[*]} ngspice -b $work/deck.cir")
    names+=(ngspice)
  fi
  hyperfine --warmup 3 --runs 30 -N --export-json "$work/times.json" "${runs[@]}"
  medians "${names[@]}"
  if [ -n "${5:-}" ]; then
    echo "rows: kirvan $(($(wc -l < "$work/kirvan.ana") - 4)), ngspice $(wc -l < "$work/ngspice.out")"
  fi
}

compare "$here/rc100.net" 100 100 1e7 128
compare "$here/bank97.net" 195 100 1e6 160
compare "$here/active20.net" 24 10 1e5
compare "$here/ladder100.net" 100 0.0318309886 0.795774715 457.82
