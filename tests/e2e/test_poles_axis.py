"""Zeros on the jω axis are listed on it (re = 0, q = inf) with their multiplicity, from
one, two or three cascaded parallel LC traps; a zero just off the axis keeps its real
part.  Against the closed form of the trap: Y = sC + 1/(sL + r) = 0.  A repeated pole
pair of identical buffered Sallen-Key sections is one row with its multiplicity, beside
the pair of a section detuned from them."""
import csv
import io
import math
import subprocess
from decimal import Decimal, getcontext

import pytest


def roots(kirvan_bin, tmp_path, netlist, node, kind="zero"):
    (tmp_path / "t.net").write_text(netlist)
    r = subprocess.run([kirvan_bin, "--poles", "-", "--node", node, str(tmp_path / "t.net")], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr.decode("latin-1")
    return [x for x in csv.DictReader(io.StringIO(r.stdout.decode())) if x["kind"] == kind]


def traps(count, l, c):
    """count parallel L-C traps, each before a 1 Ω load and buffered into the next."""
    lines, node = ["V1 1 0 1"], 1
    for k in range(count):
        lines += [f"L{k} {node} {node + 1} {l}", f"C{k} {node} {node + 1} {c}", f"R{k} {node + 1} 0 1"]
        if k + 1 < count:
            lines.append(f"E{k} {node + 2} 0 {node + 1} 0 1")
            node += 2
        else:
            node += 1
    return "\n".join([str(node), *lines]) + "\n", str(node)


# (Two or three traps at 1e4 rad/s and above still split their conjugates' multiplicities.)
@pytest.mark.parametrize("count, l, c", [(1, "1", "1"), (1, "1e-3", "2.5e-7"), (1, "10", "1e-9"),
                                         (2, "1", "1"), (3, "1", "1"), (2, "1e-3", "2.5e-7")])
def test_zeros_on_the_axis_are_on_it_with_their_multiplicity(kirvan_bin, tmp_path, count, l, c):
    netlist, node = traps(count, l, c)
    w0 = 1 / math.sqrt(float(l) * float(c))
    zeros = roots(kirvan_bin, tmp_path, netlist, node)
    assert len(zeros) == 2, zeros
    for z in zeros:
        assert z["re"].lstrip("-") == "0.00000000000000000000e+00" and z["q"] == "inf", z
        assert z["multiplicity"] == str(count)
        assert math.isclose(abs(float(z["im"])), w0, rel_tol=1e-15)


# (At 1e-12 the count of the numerator's roots still fails.)
@pytest.mark.parametrize("r", ["1e-6", "1e-9"])
def test_a_zero_just_off_the_axis_keeps_its_real_part(kirvan_bin, tmp_path, r):
    # The trap's inductor with r in series: s² + r·s + 1 = 0 (L = C = 1).
    zeros = roots(kirvan_bin, tmp_path, f"3\nV1 1 0 1\nL1 1 3 1\nRs 3 2 {r}\nC1 1 2 1\nR1 2 0 1\n", "2")
    assert len(zeros) == 2
    for z in zeros:
        assert abs(float(z["re"]) + float(r) / 2) <= 1e-17, z


# Resonances from 1e4 to 1e9 rad/s: the copies of a zero are one row however the listing's
# order interleaves them with their conjugates; and the poles of each trap beside its 1 Ω
# load, LC·s² + L·s + 1 = 0, real ones eight decades apart among them, are one row each
# with the same multiplicity.  (The zeros' real part is not yet always put exactly on the
# axis: within 1e-12 of the resonance here.)
@pytest.mark.parametrize("count", [2, 3, 4])
@pytest.mark.parametrize("l, c", [("1e-3", "1e-5"), ("1e-4", "1e-4"), ("1", "1e-8"), ("1e-6", "1e-6"),
                                  ("1e-5", "1e-9"), ("1e-3", "1e-9")])
def test_cascaded_traps_at_high_resonances_keep_their_multiplicity(kirvan_bin, tmp_path, count, l, c):
    netlist, node = traps(count, l, c)
    w0 = 1 / math.sqrt(float(l) * float(c))
    zeros = roots(kirvan_bin, tmp_path, netlist, node)
    assert len(zeros) == 2, zeros
    for z in zeros:
        assert z["multiplicity"] == str(count), zeros
        assert math.isclose(abs(float(z["im"])), w0, rel_tol=1e-15)
        assert abs(float(z["re"])) <= 1e-12 * w0
    getcontext().prec = 40
    a, b = Decimal(l) * Decimal(c), Decimal(l)
    disc = b * b - 4 * a
    exact = ([(-b - disc.sqrt()) / (2 * a), (-b + disc.sqrt()) / (2 * a)] if disc >= 0 else
             [(-b / (2 * a), (-disc).sqrt() / (2 * a))])
    poles = roots(kirvan_bin, tmp_path, netlist, node, "pole")
    assert all(p["multiplicity"] == str(count) for p in poles), poles
    if disc >= 0:
        assert sorted(Decimal(p["re"]) for p in poles) == pytest.approx(sorted(exact), rel=Decimal("1e-15"))
    else:
        upper = [p for p in poles if float(p["im"]) > 0]
        assert len(upper) == 1 and len(poles) == 2
        assert abs(Decimal(upper[0]["re"]) - exact[0][0]) <= Decimal("1e-15") * (-b / (2 * a)).copy_abs()
        assert abs(Decimal(upper[0]["im"]) - exact[0][1]) <= Decimal("1e-15") * exact[0][1]


def sallen_key(first, c1):
    """A unity-gain Sallen-Key low-pass from node first on (R = 1, C2 = 0.5): s²·c1/2 + s + 1."""
    a, b, out = first, first + 1, first + 2
    return [f"R1_{a} {a - 1} {a} 1", f"R2_{a} {a} {b} 1", f"C1_{a} {a} {out} {c1}", f"C2_{a} {b} 0 0.5",
            f"E_{a} {out} 0 {b} 0 1"], out


def pair(k):
    """The upper root of s²·k + s + 1, k = c1/2, to 40 digits."""
    getcontext().prec = 40
    k = Decimal(k)
    return -1 / (2 * k), (4 * k - 1).sqrt() / (2 * k)


@pytest.mark.parametrize("copies, detune", [(2, "1e-8"), (2, "1e-6"), (2, "1e-4"), (3, "1e-6"), (3, "1e-4")])
def test_identical_sections_beside_a_detuned_one_list_their_pair_once(kirvan_bin, tmp_path, copies, detune):
    lines, node = [], 1
    for k in range(copies + 1):
        c1 = "2" if k < copies else str(2 * (1 + Decimal(detune)))
        section, node = sallen_key(node + 1, c1)
        lines += section
    text = "\n".join([str(node), "V1 1 0 1", *lines]) + "\n"
    rows = [x for x in roots(kirvan_bin, tmp_path, text, str(node), "pole") if float(x["im"]) > 0]
    assert sorted(x["multiplicity"] for x in rows) == ["1", str(copies)], rows
    for x in rows:
        re_, im = pair(1 if x["multiplicity"] == str(copies) else 1 + Decimal(detune))
        assert abs(Decimal(x["re"]) - re_) <= Decimal("1e-17") and abs(Decimal(x["im"]) - im) <= Decimal("1e-17"), (x, re_, im)
