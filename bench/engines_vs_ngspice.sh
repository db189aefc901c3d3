#!/usr/bin/env bash
# Whole process, both engines and ngspice in one hyperfine run: 641 points of one node
# written to a file by `kirvan --table` (auto: the engine choice; classic; sparse)
# against `ngspice -b` writing the same points of the same node, on the larger circuits
# of bench/ (RC ladder of 99 sections, RC grid 9 x 9, 24 Sallen-Key sections with VCVS op
# amps, 97 op-amp integrators).  With --one-core every run is held to one processor.
# Usage: bench/engines_vs_ngspice.sh [--one-core] [build dir]   (needs hyperfine, ngspice)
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
uptime

# deck netlist node start points-per-decade stop: the netlist as ngspice reads it (an
# ideal op amp as an exact nullor; E, R and C lines are the same in both).
source "$here/ngspice_deck.sh"

compare() {  # netlist, node, start Hz, stop Hz, points per decade
  local options=(--table "$work/kirvan.ana" --hz --from "$3" --to "$4" --segments 640 --node "$2" "$1")
  echo "== $(basename "$1"), node $2, $3 Hz to $4 Hz, 641 points ${pin[*]:+(one core)}"
  deck "$1" "$2" "$3" "$5" "$4"
  hyperfine --warmup 3 --runs 30 -N --export-json "$work/times.json" \
    "${pin[*]} $bin --solver auto ${options[*]}" "${pin[*]} $bin --solver classic ${options[*]}" \
    "${pin[*]} $bin --solver sparse ${options[*]}" "${pin[*]} ngspice -b $work/deck.cir" > /dev/null
  python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"]
m = [x["median"] * 1000 for x in r]
print("  auto %.1f ms  classic %.1f ms  sparse %.1f ms  ngspice %.1f ms  (ngspice / auto %.2f)" % (m[0], m[1], m[2], m[3], m[3] / m[0]))' "$work/times.json"
  echo "  rows: kirvan $(($(wc -l < "$work/kirvan.ana") - 4)), ngspice $(wc -l < "$work/ngspice.out")"
}

compare "$here/rc100.net" 100 100 1e7 128
compare "$here/grid9.net" 81 10 1e6 128
compare "$here/biquads24.net" 73 10 1e6 128
compare "$here/bank97.net" 195 100 1e6 160
uptime
