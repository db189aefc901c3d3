"""A deck's K lines among more than two inductors (a three-winding transformer with every
pair coupled, a chain of two K lines sharing an inductor) against the exact solution of
the coupled inductance matrix in rationals, and K = 1 against the closed form of an
inductor behind an ideal transformer."""
import csv
import io
import math
import subprocess
from fractions import Fraction as F

import pytest
from exact_mna import Cx, Mna

COUPLED = """Three windings and a chain
V1 in 0 AC 1
R1 in p 10
L1 p 0 1m
L2 s2 0 4m
L3 s3 t 9m
K12 L1 L2 0.99
K13 L1 L3 0.99
K23 L2 L3 0.99
R2 s2 0 400
R3 s3 0 900
R4 t 0 50
R5 in a 100
L4 a 0 1m
L5 a b 2m
L6 b c 3m
R7 c 0 10
K45 L4 L5 0.5
K56 L6 L5 -0.3
R6 b 0 1k
.ac dec 4 10 100k
.end
"""


def coupled_exact():
    m = Mna()
    m.voltage("in", "0", 1)
    m.resistor("in", "p", 10)
    k = F(99, 100)
    milli = F(1, 1000)
    # M = k*sqrt(Li*Lj): sqrt(1m*4m) = 2m, sqrt(1m*9m) = 3m, sqrt(4m*9m) = 6m
    m.inductors_coupled([("p", "0", milli), ("s2", "0", 4 * milli), ("s3", "t", 9 * milli)],
                        {(0, 1): k * 2 * milli, (0, 2): k * 3 * milli, (1, 2): k * 6 * milli})
    m.resistor("s2", "0", 400)
    m.resistor("s3", "0", 900)
    m.resistor("t", "0", 50)
    m.resistor("in", "a", 100)
    # L5 and L6 share no K: their mutual term is zero; sqrt(1m*2m) is irrational, so the
    # reference takes the float the deck's product makes, exactly
    m45 = F(0.5 * math.sqrt(1e-3 * 2e-3))
    m56 = F(-0.3 * math.sqrt(3e-3 * 2e-3))
    m.inductors_coupled([("a", "0", F(1e-3)), ("a", "b", F(2e-3)), ("b", "c", F(3e-3))], {(0, 1): m45, (1, 2): m56})
    m.resistor("c", "0", 10)
    m.resistor("b", "0", 1000)
    return m


def run(kirvan_bin, *args):
    return subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, timeout=60)


def rows(text):
    return list(csv.DictReader(io.StringIO(text)))


def test_coupled_windings_are_the_exact_inverse_of_their_inductance_matrix(kirvan_bin, tmp_path):
    deck = tmp_path / "coupled.cir"
    deck.write_text(COUPLED)
    nodes = ["p", "s2", "s3", "t", "a", "b", "c"]
    r = run(kirvan_bin, "--csv", "-", "--node", ",".join(nodes), deck)
    assert r.returncode == 0, r.stderr
    table = rows(r.stdout.decode())
    assert len(table) == 17
    m = coupled_exact()
    worst = 0
    for row in table:
        f = float(row["f_hz"])
        exact = m.at(Cx(0, F(2 * math.pi * f)))
        want = [complex(exact[m.names[n]]) for n in nodes]
        got = [complex(float(row[f"v({n})_re"]), float(row[f"v({n})_im"])) for n in nodes]
        norm = max(abs(w) for w in want)
        worst = max(worst, max(abs(g - w) for g, w in zip(got, want)) / norm)
    # k = 0.99 among three windings: the inverse's entries are a hundred times the
    # inductances' own, and yet the 80-bit solution holds to the CSV's double rounding
    assert worst < 1e-15


@pytest.mark.parametrize("k", [1, -1])
def test_coupling_one_is_an_inductor_behind_an_ideal_transformer(kirvan_bin, tmp_path, k):
    deck = tmp_path / "ideal.cir"
    deck.write_text(f"ideal\nV1 in 0 AC 1\nR1 in p 50\nL1 p 0 1m\nL2 s 0 4m\nK1 L1 L2 {k}\nR2 s 0 200\n"
                    ".ac dec 4 100 100k\n.end\n")
    r = run(kirvan_bin, "--csv", "-", "--node", "p,s", deck)
    assert r.returncode == 0, r.stderr
    n = 2 * k  # sqrt(4m/1m)
    for row in rows(r.stdout.decode()):
        s = 2j * math.pi * float(row["f_hz"])
        z = 1 / (1 / (s * 1e-3) + n * n / 200)  # L1 beside the load seen through n:1
        vp = z / (50 + z)
        for node, want in (("p", vp), ("s", n * vp)):
            got = complex(float(row[f"v({node})_re"]), float(row[f"v({node})_im"]))
            assert abs(got - want) <= 1e-14 * abs(want), (row["f_hz"], node)


def test_singular_and_repeated_couplings_are_refused_with_their_line(kirvan_bin, tmp_path):
    deck = tmp_path / "bad.cir"
    deck.write_text("bad\nV1 a 0 AC 1\nL1 a 0 1m\nL2 b 0 1m\nL3 c 0 1m\nR1 b 0 1\nR2 c 0 1\n"
                    "K1 L1 L2 1\nK2 L2 L3 0.5\n.end\n")
    r = run(kirvan_bin, "--csv", "-", deck)
    assert r.returncode == 1
    err = r.stderr.decode()
    assert "a matriz de indutâncias dos acoplamentos de K1 é singular ou indefinida" in err
    assert err.endswith(f"{deck}:8: K1 L1 L2 1\n")
