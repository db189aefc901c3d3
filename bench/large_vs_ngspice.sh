#!/usr/bin/env bash
# Whole process on the large circuits, Kirvan (auto engine) and `ngspice -b` side by side
# in one hyperfine run each: 641 points of the far node written to a file.  The circuits
# are SPICE decks written here, the same lines for both (Kirvan takes the deck's .ac
# points exactly; ngspice gets a .control block that writes the same points):
#   RC ladder of 1000 sections, RC grids 30 x 30 and 100 x 100 (1 kOhm, 1 nF a node, fed
#   at a corner), 49 Sallen-Key sections with VCVS op amps (gain 1e5), and the 97 op-amp
#   integrators of bench/bank97.net (ideal op amps: Kirvan's own netlist, a nullor deck for
#   ngspice).  The ladder is swept from 1 Hz to 100 kHz: above, its far node falls below
#   double precision's range (-4 980 dB at 100 kHz) and ngspice's vdb fails.  A deck Kirvan
#   refuses is reported and skipped.  With --one-core every run is held to one processor.  The peak memory of one Kirvan run is given beside its time.
# Usage: [SKIP="grid100 ..."] bench/large_vs_ngspice.sh [--one-core] [build dir]
# (needs hyperfine, ngspice; a Kirvan run of a second or more is timed 3 times, not 15)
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

# The element lines of each circuit, then its far node.
python3 - "$work" <<'EOF'
import sys
work = sys.argv[1]

def ladder(sections):
    lines = ["V1 1 0 AC 1"]
    for k in range(1, sections + 1):
        lines += [f"R{k} {k} {k + 1} 1k", f"C{k} {k + 1} 0 1n"]
    return lines, sections + 1

def grid(side):
    feed = side * side + 1
    lines = [f"V1 {feed} 0 AC 1", f"R0 {feed} 1 1k"]
    r = 1
    for i in range(side):
        for j in range(side):
            n = i * side + j + 1
            if j + 1 < side:
                lines.append(f"R{r} {n} {n + 1} 1k"); r += 1
            if i + 1 < side:
                lines.append(f"R{r} {n} {n + side} 1k"); r += 1
            lines.append(f"C{n} {n} 0 1n")
    return lines, side * side

def biquads(sections):
    lines = ["V1 1 0 AC 1"]
    for k in range(sections):
        i, a, b, o = 3 * k + 1, 3 * k + 2, 3 * k + 3, 3 * k + 4
        lines += [f"RA{k} {i} {a} 10k", f"RB{k} {a} {b} 10k", f"CA{k} {a} {o} 20n",
                  f"CB{k} {b} 0 10n", f"E{k} {o} 0 {b} {o} 1e5"]
    return lines, 3 * sections + 1

for name, (lines, node) in {"ladder1000": ladder(1000), "grid30": grid(30), "grid100": grid(100),
                            "biquads49": biquads(49)}.items():
    with open(f"{work}/{name}.lines", "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(f"{work}/{name}.node", "w") as f:
        f.write(f"{node}\n")
EOF

# kirvan deck, ngspice deck: lines, node, start Hz, points per decade, stop Hz
decks() {
  { echo "* $1"; cat "$work/$1.lines"; echo ".ac dec $3 $4 $5"; echo ".end"; } > "$work/$1.cir"
  { echo "* $1"; cat "$work/$1.lines"; echo ".control"; echo "ac dec $3 $4 $5"
    echo "wrdata $work/ngspice.out vdb($2) vp($2)"; echo "quit 0"; echo ".endc"; echo ".end"; } > "$work/$1.ng.cir"
}

time_both() {  # label, kirvan command, ngspice deck
  local peak seconds runs=(--warmup 2 --runs 15)
  echo "== $1 ${pin[*]:+(one core)}"
  if ! /usr/bin/time -o "$work/time.txt" -f "%M %e" "${@:2:$#-2}" > "$work/kirvan.err" 2>&1; then
    echo "  kirvan refuses it: $(head -c 200 "$work/kirvan.err")"
    return
  fi
  read -r peak seconds < "$work/time.txt"
  # A run of seconds gets three timed runs, not fifteen.
  if python3 -c 'import sys; sys.exit(float(sys.argv[1]) < 1)' "$seconds"; then runs=(--warmup 0 --runs 3); fi
  hyperfine "${runs[@]}" -N --export-json "$work/times.json" \
    "${pin[*]} ${*:2:$#-2}" "${pin[*]} ngspice -b ${!#}" > /dev/null
  python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"]
m = [x["median"] * 1000 for x in r]
print("  kirvan %.1f ms  ngspice %.1f ms  (ngspice / kirvan %.2f)  kirvan peak %.0f MB" % (m[0], m[1], m[1] / m[0], int(sys.argv[2]) / 1024))' \
    "$work/times.json" "$peak"
  echo "  rows: kirvan $(($(wc -l < "$work/kirvan.ana") - 4)), ngspice $(wc -l < "$work/ngspice.out")"
}

for sweep in "ladder1000 128 1 1e5" "grid30 128 10 1e6" "grid100 128 10 1e6" "biquads49 128 10 1e6"; do
  read -r name per from to <<< "$sweep"
  case " ${SKIP:-} " in *" $name "*) continue ;; esac
  node=$(cat "$work/$name.node")
  decks "$name" "$node" "$per" "$from" "$to"
  time_both "$name, node $node, $from Hz to $to Hz, 641 points" \
    "$bin" --table "$work/kirvan.ana" --node "$node" "$work/$name.cir" "$work/$name.ng.cir"
done

source "$here/ngspice_deck.sh"
deck "$here/bank97.net" 195 100 160 1e6
time_both "bank97.net, node 195, 100 Hz to 1e6 Hz, 641 points" \
  "$bin" --table "$work/kirvan.ana" --hz --from 100 --to 1e6 --segments 640 --node 195 "$here/bank97.net" "$work/deck.cir"
uptime
