# Sourced by the benchmarks that run ngspice beside kirvan; $work is the scratch folder.
# A netlist as a SPICE deck: Z (V-, V+, Rs, Vr) becomes a source behind Rs, V a source
# of that AC value, an ideal op amp O (+, -, out) an exact nullor (a 0 V source between
# the inputs whose current a CCCS gives back to them and another drives into the
# output), with a 1e13 ohm path to ground at every output for the operating point.
deck() {  # netlist, node, start Hz, points per decade, stop Hz
  {
    echo "* $(basename "$1")"
    awk 'NR == 1 { next }
         /^Z/ { print "VS s" NR " " $2 " AC " $5; print "RS s" NR " " $3 " " $4; next }
         /^V/ { print $1 " " $2 " " $3 " AC " $4; next }
         /^O/ { print "VN" NR " " $2 " " $3 " DC 0"; print "FN" NR " " $3 " " $2 " VN" NR " 1";
                print "FO" NR " " $4 " 0 VN" NR " 1"; print "RO" NR " " $4 " 0 1e13"; next }
         { print }' "$1" | tr -d '\r'
    echo ".control"
    echo "ac dec $4 $3 $5"
    echo "wrdata $work/ngspice.out vdb($2) vp($2)"
    echo "quit 0"
    echo ".endc"
    echo ".end"
  } > "$work/deck.cir"
}
