#!/usr/bin/env bash
# The 641-point logarithmic sweep of bench/ladder100.net, ngspice against our solver.
# ngspice's analysis time is its whole-process time less that of a one-point run, and the
# AC analysis time it reports itself; ours is the benchmark that builds and solves the same
# 641 points on one thread, and the sweep as scripted runs compute it, on every processor.
# Usage: bench/vs_ngspice.sh [build directory]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
deck() {  # the ladder as SPICE: the Norton source Z1 0 1 1 is 1 A into node 1 beside 1 ohm
    echo "ladder100"
    tr -d '\r' < "$here/ladder100.net" | tail -n +2 | while read -r name a b v rest; do
        case "$name" in
            Z*) echo "I$name $a $b AC 1"; echo "R$name $a $b $v" ;;
            *) echo "$name $a $b $v" ;;
        esac
    done
    echo ".control"
    echo "$1"
    echo "rusage all"
    echo "quit 0"
    echo ".endc"
    echo ".end"
}
deck "ac dec 160 0.001 10" > "$work/full.cir"   # 0.001 Hz to 10 Hz: 4 decades, 641 points
deck "ac lin 1 1 1" > "$work/one.cir"
hyperfine -N -w 5 -r 40 --export-json "$work/h.json" "ngspice -b $work/full.cir" "ngspice -b $work/one.cir" >/dev/null
python3 - "$work/h.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
full, one = r[0]["mean"], r[1]["mean"]
print(f"ngspice: 641 points {full*1e3:.2f} ms, one point {one*1e3:.2f} ms, analysis {(full-one)*1e3:.2f} ms")
PY
for run in 1 2 3 4 5; do ngspice -b "$work/full.cir" 2>&1 | sed -n 's/^AC analysis time = //p'; done |
    awk '{ s += $1 } END { printf "ngspice: AC analysis time it reports %.1f ms\n", s / NR * 1e3 }'
"$build/kirvan_bench" --benchmark_filter='BM_Ladder100Sweep641' --benchmark_repetitions=5 2>/dev/null | grep -E '_(mean|median) '
