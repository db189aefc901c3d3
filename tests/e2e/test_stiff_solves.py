"""Stiff circuits: a small series inductor, a tiny series resistor or a large coupling
capacitor between two nodes
that nearly agree, beside 1 kΩ loads, from 1e-6 Hz to 1 GHz.  The assembled sum of the
huge admittance and the small ones loses digits the elimination cannot get back; the
refinement from the element-wise residual must give the node voltages within 1e-15 of
the exact ones (complex rationals, the divider's closed form), normwise."""
import csv
import io
import subprocess
from fractions import Fraction as F

import pytest

PI = F("3.14159265358979323846264338327950288419716939937510582097494459")


class C:
    """A complex rational."""

    def __init__(self, re, im=F(0)):
        self.re, self.im = F(re), F(im)

    def __add__(self, o):
        return C(self.re + o.re, self.im + o.im)

    def __mul__(self, o):
        return C(self.re * o.re - self.im * o.im, self.re * o.im + self.im * o.re)

    def inverse(self):
        d = self.re * self.re + self.im * self.im
        return C(self.re / d, -self.im / d)

    def __truediv__(self, o):
        return self * o.inverse()


def exact_divider(f, series, r1=F(1000), r3=F(1000), c3=F(1, 10**6)):
    """v(2) and v(3) of 1 V → r1 → node 2 → series(jω) → node 3 → r3 ∥ c3 to ground."""
    w = 2 * PI * f
    z3 = (C(1 / r3) + C(0, w * c3)).inverse()
    zs = series(w)
    total = C(r1) + zs + z3
    return (zs + z3) / total, z3 / total


def run(kirvan_bin, tmp_path, deck, *options):
    (tmp_path / "s.cir").write_text(deck)
    r = subprocess.run([kirvan_bin, "--csv", "-", *options, str(tmp_path / "s.cir")], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr.decode("latin-1")
    return list(csv.reader(io.StringIO(r.stdout.decode())))


SERIES = {
    "1u inductor": ("l1 2 3 1u", lambda w: C(0, w * F(1, 10**6))),
    "1n inductor": ("l1 2 3 1n", lambda w: C(0, w * F(1, 10**9))),
    "1e-6 ohm": ("rs 2 3 1e-6", lambda w: C(F(1, 10**6))),
    "1e-9 ohm": ("rs 2 3 1e-9", lambda w: C(F(1, 10**9))),
    # a coupling capacitor at high frequency, nearly a short
    "1 F capacitor": ("cs 2 3 1", lambda w: C(0, -1 / w)),
}


@pytest.mark.parametrize("solver", ["classic", "sparse"])
@pytest.mark.parametrize("name", SERIES)
def test_node_voltages_beside_a_huge_series_admittance_are_exact(kirvan_bin, tmp_path, name, solver):
    line, series = SERIES[name]
    deck = f"stiff\nv1 1 0 ac 1\nr1 1 2 1k\n{line}\nr3 3 0 1k\nc3 3 0 1u\n.ac dec 2 1e-6 1e9\n.end\n"
    rows = run(kirvan_bin, tmp_path, deck, "--solver", solver)
    assert rows[0] == ["f_hz", "v(1)_re", "v(1)_im", "v(2)_re", "v(2)_im", "v(3)_re", "v(3)_im"]
    assert len(rows) > 30  # the deck's sweep, two points a decade
    worst = 0
    for row in rows[1:]:
        f = F(row[0])
        v2, v3 = exact_divider(f, series)
        exact = [F(1), F(0), v2.re, v2.im, v3.re, v3.im]
        found = [F(x) for x in row[1:]]
        size = max(abs(x) for x in exact)
        worst = max(worst, max(abs(a - b) for a, b in zip(found, exact)) / size)
    assert worst <= F(1, 10**15), float(worst)


SLOPES = {
    "1u inductor": ("l1 2 3 1u", lambda w: C(0, w * F(1, 10**6)), lambda w: C(0, F(1, 10**6))),
    "1e-6 ohm": ("rs 2 3 1e-6", lambda w: C(F(1, 10**6)), lambda w: C(0)),
}


@pytest.mark.parametrize("name", SLOPES)
def test_the_group_delay_beside_a_huge_series_admittance_is_exact(kirvan_bin, tmp_path, name):
    # The delay is -Im(H'/H) of H = v(3) = z3 / (r1 + zs + z3), H' from the closed form,
    # within 1e-15 of |H'/H|.
    line, series, slope = SLOPES[name]
    deck = f"stiff\nv1 1 0 ac 1\nr1 1 2 1k\n{line}\nr3 3 0 1k\nc3 3 0 1u\n.ac dec 2 1e-6 1e9\n.end\n"
    rows = run(kirvan_bin, tmp_path, deck, "--delay", "--node", "3")
    assert rows[0][3] == "gd_s"
    worst = 0
    for row in rows[1:]:
        w = 2 * PI * F(row[0])
        z3 = (C(F(1, 1000)) + C(0, w * F(1, 10**6))).inverse()
        z3slope = C(0, -F(1, 10**6)) * z3 * z3
        d = C(F(1000)) + series(w) + z3
        h = z3 / d
        hslope = (z3slope * d + C(-1) * z3 * (slope(w) + z3slope)) / (d * d)
        ratio = hslope / h
        exact = -ratio.im
        # against the size of H'/H: where H is nearly real the delay is a small part of it
        size = max(abs(ratio.re), abs(ratio.im))
        if abs(F(row[3]) - exact) / size > worst:
            worst, worst_at = abs(F(row[3]) - exact) / size, (F(row[0]), F(row[3]), exact)
    assert worst <= F(1, 10**15), (float(worst), [float(x) for x in worst_at])


@pytest.mark.parametrize("solver", ["classic", "sparse"])
@pytest.mark.parametrize("w", ["1e-4", "1", "1e4", "1e8"])
def test_the_sensitivities_beside_a_small_series_inductor_are_exact(kirvan_bin, tmp_path, w, solver):
    # S = (p/H)·dH/dp of H = v(3) = z3 / D, D = R1 + jωL + z3, z3 = R3 ∥ C3 (the adjoint's
    # transposed solves, or the sparse engine's own factors of the point): -R1/D, -jωL/D,
    # (z3/R3)·(D - z3)/D and -jωC·z3·(D - z3)/D.
    deck = "stiff\nv1 1 0 ac 1\nr1 1 2 1k\nl1 2 3 1u\nr3 3 0 1k\nc3 3 0 1u\n.end\n"
    (tmp_path / "s.cir").write_text(deck)
    r = subprocess.run([kirvan_bin, "--sensitivity", "-", "--at", f"0,{w}", "--node", "3", "--solver", solver,
                        str(tmp_path / "s.cir")], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr.decode("latin-1")
    found = {row["element"]: C(F(row["s_re"]), F(row["s_im"])) for row in csv.DictReader(io.StringIO(r.stdout.decode()))}
    w = F(w)  # rad/s
    jw = C(0, w)
    z3 = (C(F(1, 1000)) + jw * C(F(1, 10**6))).inverse()
    d = C(F(1000)) + jw * C(F(1, 10**6)) + z3
    rest = (d + C(-1) * z3) / d
    exact = {"R1": C(F(-1000)) / d, "L1": C(-1) * jw * C(F(1, 10**6)) / d,
             "R3": z3 * C(F(1, 1000)) * rest, "C3": C(-1) * jw * C(F(1, 10**6)) * z3 * rest}
    size = max(max(abs(v.re), abs(v.im)) for v in exact.values())
    worst = max(max(abs(found[k].re - v.re), abs(found[k].im - v.im)) for k, v in exact.items()) / size
    assert worst <= F(1, 10**15), float(worst)
