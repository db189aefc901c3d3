"""A narrow dip and a narrower peak of the gain both inside one step of the sweep, at 64
and at 640 segments: the slopes at the step's ends say nothing of them, yet the peak,
the notch, the band edges on either side of the peak and the first 0 dB crossing must
all be found, against the exact response in rationals.

The circuit: a series trap RT + LA + CA behind RA (the dip at w = 1), a buffer of gain
1/2, and the inverse of a second such divider around an op amp (the peak at
1/(LB·CB)^(1/2)), once or three times, so that
    H = 1/2 · (s² + RT·s + 1) / (s² + (RA + RT)·s + 1)
            · [(L·C·s² + (RB + RU)·C·s + 1) / (L·C·s² + RU·C·s + 1)]^n,  L = C = LB = CB.
Every value is a binary fraction, so the circuit the program holds is the one here."""
import csv
import io
import math
import subprocess
from fractions import Fraction as F

import pytest

def netlist(case):
    ra, rt, ru, rb, lc, sections = case
    lines = [f"{5 + 4 * sections}", "V1 1 0 1", f"RA 1 2 {float(ra)!r}", "LA 2 3 1", "CA 3 4 1", f"RT 4 0 {float(rt)!r}",
             "E1 5 0 2 0 0.5"]
    for k in range(sections):  # in from the buffer or the last section, out at 6 + 4k
        i, o = 5 if k == 0 else 2 + 4 * k, 6 + 4 * k
        lines += [f"RB{k} {o} {o + 1} {float(rb)!r}", f"LB{k} {o + 1} {o + 2} {float(lc)!r}",
                  f"CB{k} {o + 2} {o + 3} {float(lc)!r}", f"RU{k} {o + 3} 0 {float(ru)!r}", f"O{k} {o + 1} {i} {o}"]
    return "\n".join(lines) + "\n", 2 + 4 * sections


# (RA, RT, RU, RB, the peak's LB = CB, the peak's sections): the dip about 1.2e-4 wide,
# the peak from 3.8e-6 down to 6e-8 wide and 6e-5 to 1e-3 above it; with three sections
# the phase at the first 0 dB crossing has turned 200 degrees from the step's ends.
CASES = {
    "peak 2.4e-4 above": (F(1, 2**13), F(1, 2**20), F(1, 2**20), F(1, 2**13), 1 - F(1, 2**12), 1),
    "wider peak 1e-3 above": (F(1, 2**13), F(1, 2**20), F(1, 2**18), F(1, 2**13), 1 - F(1, 2**10), 1),
    "narrowest peak 6e-5 above": (F(1, 2**13), F(1, 2**22), F(1, 2**24), F(1, 2**13), 1 - F(1, 2**14), 1),
    "three sections": (F(1, 2**13), F(1, 2**20), F(1, 2**20), F(1, 2**11), 1 - F(1, 2**12), 3),
}


def factors(case, kind=F):
    """(a, b, power): |H(jw)|² = 1/4 · Π |a·(jw)² + b·(jw) + 1|^(2·power)."""
    ra, rt, ru, rb, lc, sections = case
    fs = [(1, rt, 1), (1, ra + rt, -1)] + [(lc * lc, (rb + ru) * lc, 1), (lc * lc, ru * lc, -1)] * sections
    return [(kind(a), kind(b), p) for a, b, p in fs]


def imaginary_part(fs, w):
    """Im of H(jw) times |D(jw)|², whose sign H's has: zero where the phase is a whole
    number of half turns."""
    re, im = fs[0][0], 0 * w
    for a, b, power in fs:
        x, y = 1 - a * w * w, b * w * (1 if power > 0 else -1)  # the denominator's conjugate
        re, im = re * x - im * y, re * y + im * x
    return im


def continuous_degrees(case, w):
    """The phase of H(jw), continuous from w = 0, where every factor is 1."""
    return sum(p * math.degrees(math.atan2(b * w, 1 - a * w * w)) for a, b, p in factors(case, float))


def squared_gain(fs, w):
    v = fs[0][0] / 4
    for a, b, power in fs:
        re = 1 - a * w * w
        q = re * re + b * b * w * w
        v = v * q if power > 0 else v / q
    return v


def log_slope(fs, w):
    """d ln |H|² / dw: its sign is the gain's slope's."""
    v = 0 * w
    for a, b, power in fs:
        re = 1 - a * w * w
        v += power * (-4 * a * w * re + 2 * b * b * w) / (re * re + b * b * w * w)
    return v


def bisect(g, lo, hi, steps=100):
    """The root of g between lo and hi (Fractions, signs opposite there)."""
    glo = g(lo)
    for _ in range(steps):
        mid = (lo + hi) / 2
        gm = g(mid)
        if (gm > 0) == (glo > 0):
            lo, glo = mid, gm
        else:
            hi = mid
    return (lo + hi) / 2


def roots(g, centre, half, count=40000):
    """The roots of g (a function of the kind of number it is given) on centre ± half
    that a float scan of count steps brackets, each then bisected in Fractions."""
    xs = [centre - half + 2 * half * k / count for k in range(count + 1)]
    values = [g(x) for x in xs]
    return [bisect(g, F(x0), F(x1)) for x0, x1, v0, v1 in zip(xs, xs[1:], values, values[1:]) if (v0 > 0) != (v1 > 0)]


def exact(case):
    exact_fs, float_fs = factors(case), factors(case, float)
    pick = lambda w: exact_fs if isinstance(w, F) else float_fs
    h2 = lambda w: squared_gain(pick(w), w)
    peak_at, peak_width = float(1 / case[4]), float(case[2] * case[4])  # w0 and 2σ of the peak's poles
    dip_width = float(case[0])
    # The dip's and the peak's turning points, each scanned at a tenth of its width.
    turning = (roots(lambda w: log_slope(pick(w), w), 1.0, 2000 * dip_width) +
               roots(lambda w: log_slope(pick(w), w), peak_at, 2000 * peak_width))
    peak, notch = max(turning, key=h2), min(turning, key=h2)
    # 3 dB below the peak: 10^-0.3 to 40 digits.
    level = h2(peak) * F("0.5011872336272722850015541868849457151635")
    edges = roots(lambda w: h2(w) - (level if isinstance(w, F) else float(level)), peak_at, 2000 * peak_width)
    unity = roots(lambda w: h2(w) - 1, peak_at, 2000 * peak_width)
    # the -180 degree crossings among the half turns
    turns = roots(lambda w: imaginary_part(pick(w), w), peak_at, 2000 * peak_width)
    crossover = [w for w in turns if abs(continuous_degrees(case, float(w)) + 180) < 1]
    return h2, peak, notch, edges, unity, crossover


def measured(kirvan_bin, tmp_path, case, segments):
    text, output = netlist(case)
    (tmp_path / "d.net").write_text(text)
    r = subprocess.run([kirvan_bin, "--measure", "-", "--node", str(output), "--from", "0.13", "--to", "10", "--segments",
                        str(segments), str(tmp_path / "d.net")], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr.decode("latin-1")
    return {row[0]: row[1] for row in list(csv.reader(io.StringIO(r.stdout.decode())))[1:]}


def sweep_points(segments):
    return [0.13 * (10 / 0.13) ** (k / segments) for k in range(segments + 1)]


@pytest.mark.parametrize("segments", [64, 640])
@pytest.mark.parametrize("name", CASES)
def test_a_dip_and_a_peak_inside_one_step_are_measured_exactly(kirvan_bin, tmp_path, name, segments):
    case = CASES[name]
    h2, peak, notch, edges, unity, crossover = exact(case)
    assert len(edges) == 2 and len(unity) == 2, (edges, unity)
    # every feature lies inside one step of the sweep
    points = sweep_points(segments)
    inside = [k for k in range(segments) if points[k] < float(notch) and float(peak) < points[k + 1]]
    assert inside and points[inside[0]] < min(map(float, unity)) and max(map(float, unity)) < points[inside[0] + 1]
    m = measured(kirvan_bin, tmp_path, case, segments)

    def near(key, want, tolerance):
        assert m[key], (key, m)
        assert abs(F(m[key]) - want) <= tolerance, (key, m[key], float(want))

    for key, want in (("peak_frequency", peak), ("lower_edge_frequency", edges[0]),
                      ("upper_edge_frequency", edges[1]), ("unity_gain_frequency", unity[0]),
                      ("notch_frequency", notch)):
        near(key, want, F(1, 2 * 10**18))
    # the gains at the extrema, in dB, from the exact |H|² there
    for key, at in (("peak_gain_db", peak), ("notch_depth_db", notch)):
        assert abs(float(m[key]) - 10 * math.log10(h2(at))) < 1e-12, key
    # the phase there, followed through the step, and where it crosses -180 degrees
    assert abs(float(m["phase_margin_deg"]) - 180 - continuous_degrees(case, float(unity[0]))) < 1e-9
    if case[5] == 1:
        assert not crossover and m["phase_crossover_frequency"] == ""
    else:
        near("phase_crossover_frequency", crossover[0], F(1, 2 * 10**18))
        # the gain there, steep: from |H|² at the frequency found
        assert abs(float(m["gain_margin_db"]) + 10 * math.log10(h2(F(m["phase_crossover_frequency"])))) < 1e-12


# A doublet whose zero lies in the right half plane: a resonance RD·(LD·CD) of width
# b = RD = 2^-13 at w = 1, its band-pass B taken k times from the input,
#     1 - k·B = (s² + (1 - k)·b·s + 1) / (s² + b·s + 1),
# its zero (k - 1)·b/2 right of the axis, then a pole at 2 and a gain of 8, so that 0 dB
# lies near 20 rad/s.  Between two points the phase falls a whole turn while the gain
# stays near flat (exactly flat for k = 2); the -180 degree crossing lies inside the
# doublet and the phase margin, at the 0 dB crossing, a turn below the points' phase.
DOUBLET_B = 2.0 ** -13


def doublet_netlist(k):
    return "\n".join(["7", "V1 1 0 1", "LD 1 2 1", "CD 2 3 1", f"RD 3 0 {DOUBLET_B!r}", f"E1 4 0 3 0 {-k!r}",
                      "E2 5 4 1 0 1", "R2 5 6 1", "C2 6 0 0.5", "E3 7 0 6 0 8"]) + "\n"


def doublet_degrees(k, w):
    """The phase continuous from w = 0, where it is 0."""
    x = 1 - w * w
    return -math.degrees(math.atan2((k - 1) * DOUBLET_B * w, x) + math.atan2(DOUBLET_B * w, x) + math.atan(w / 2))


def doublet_db(k, w):
    x = 1 - w * w
    squared = 64 * (x * x + ((1 - k) * DOUBLET_B * w) ** 2) / ((x * x + (DOUBLET_B * w) ** 2) * (1 + w * w / 4))
    return 10 * math.log10(squared)


@pytest.mark.parametrize("segments", [64, 640])
@pytest.mark.parametrize("k", [1.5, 2.0, 2.5])
def test_a_doublet_with_its_zero_right_of_the_axis_loses_no_turn_of_the_phase(kirvan_bin, tmp_path, k, segments):
    path = tmp_path / "doublet.net"
    path.write_text(doublet_netlist(k))
    out = subprocess.run([kirvan_bin, "--measure", "-", "--node", "7", "--from", "0.1", "--to", "100", "--segments",
                          str(segments), str(path)], capture_output=True, timeout=60, check=True).stdout.decode()
    got = {row[0]: row[1] for row in csv.reader(io.StringIO(out))}
    unity = float(got["unity_gain_frequency"])
    assert abs(doublet_db(k, unity)) < 1e-12
    assert abs(float(got["phase_margin_deg"]) - (180 + doublet_degrees(k, unity))) < 1e-9, got
    # The phase falls all the way, so the crossing of -180 degrees is one: by bisection.
    lo, hi = 0.9, 1.1
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if doublet_degrees(k, mid) > -180 else (lo, mid)
    crossover = float(got["phase_crossover_frequency"])
    assert abs(crossover - lo) < 1e-13, got
    assert abs(float(got["gain_margin_db"]) + doublet_db(k, lo)) < 1e-9, got
