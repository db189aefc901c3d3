"""E and G with LAPLACE: the deck's rational function of s, in each of its written forms,
against the function itself evaluated at every point; its poles and zeros are the roots
of its denominator and numerator, and its delay at 0 Hz is its exact slope there.
(ngspice 39 reads no LAPLACE source, so the references are the closed forms.)"""
import cmath
import csv
import io
import subprocess

from fractions import Fraction

import pytest
from exact_mna import Cx

DECK = """LAPLACE sources
.param w0=1k q=0.7
V1 in 0 AC 1
R1 in 0 1k
E1 lp 0 LAPLACE {V(in)} {1/(1+s/w0)}
R2 lp 0 1k
E2 notch 0 LAPLACE {2*V(in)} = {(s^2 + 4e6)/(s^2 + s*2k/q + 4e6)}
G3 0 hp in 0 laplace={1m*s/(s+100)}
R3 hp 0 1k
E4 flat 0 LAPLACE {V(in,0)} {10}
E5 third 0 LAPLACE {V(lp) - V(in)/2} {1e9/((s+1k)*(s*s + 1.4k*s + 1meg))}
R5 third 0 1
.ac dec 10 1 1meg
.end
"""


PI = Fraction("3.14159265358979323846264338327950288")


def functions(s):
    """The functions at s, exactly in rationals (s a Cx; the deck's 2k/q as a float)."""
    b = Fraction(2e3 / 0.7)
    return {
        "lp": Cx(1) / (1 + s / 1000),
        "notch": 2 * (s * s + 4 * 10**6) / (s * s + s * b + 4 * 10**6),
        "hp": Fraction(1, 1000) * s / (s + 100) * 1000,  # the current through 1 kOhm
        "flat": Cx(10),
        "third": (Cx(1) / (1 + s / 1000) - Fraction(1, 2)) * 10**9 / ((s + 1000) * (s * s + 1400 * s + 10**6)),
    }


def run(kirvan_bin, *args):
    return subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, timeout=60)


def test_every_form_is_its_rational_function(kirvan_bin, tmp_path):
    deck = tmp_path / "laplace.cir"
    deck.write_text(DECK)
    nodes = list(functions(Cx(0, 1)))
    r = run(kirvan_bin, "--csv", "-", "--node", ",".join(nodes), deck)
    assert r.returncode == 0, r.stderr
    table = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    assert len(table) == 61
    for row in table:
        # the printed frequency and pi to well beyond double precision: near the notch's
        # zero the function turns a rounding of s into a hundred times as much
        s = Cx(0, 2 * PI * Fraction(row["f_hz"]))
        for node, exact in functions(s).items():
            want = complex(exact)
            got = complex(float(row[f"v({node})_re"]), float(row[f"v({node})_im"]))
            assert abs(got - want) <= 1e-15 * abs(want), (row["f_hz"], node, got, want)


def test_poles_and_zeros_are_the_roots_of_the_function_and_the_delay_at_zero_its_slope(kirvan_bin, tmp_path):
    deck = tmp_path / "notch.cir"
    deck.write_text("notch\nV1 in 0 AC 1\nR1 in 0 1k\nE2 o 0 LAPLACE {V(in)} = {(s^2 + 4e6)/(s^2 + s*2e3/0.7 + 4e6)}\n"
                    "R2 o 0 1\n.end\n")
    r = run(kirvan_bin, "--poles", "-", "--node", "o", deck)
    assert r.returncode == 0, r.stderr
    rows = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    b = 2e3 / 0.7
    pole = (-b + cmath.sqrt(b * b - 16e6)) / 2
    poles = [complex(float(x["re"]), float(x["im"])) for x in rows if x["kind"] == "pole"]
    zeros = sorted((complex(float(x["re"]), float(x["im"])) for x in rows if x["kind"] == "zero"), key=lambda z: z.imag)
    assert len(poles) == 2 and len(zeros) == 2
    assert max(abs(p - w) for p, w in zip(sorted(poles, key=lambda z: z.imag), [pole.conjugate(), pole])) < 1e-12 * 2e3
    assert max(abs(z - w) for z, w in zip(zeros, [-2e3j, 2e3j])) < 1e-12 * 2e3
    # H = (s^2 + a)/(s^2 + b s + a): -H'(0)/H(0) = b/a
    r = run(kirvan_bin, "--csv", "-", "--delay", "--linear", "--from", 0, "--to", 1000, "--segments", 64, "--node", "o", deck)
    assert r.returncode == 0, r.stderr
    first = next(csv.DictReader(io.StringIO(r.stdout.decode())))
    assert float(first["gd_s"]) == pytest.approx(b / 4e6, rel=1e-15)


def test_the_listing_says_how_the_function_is_built(term, kirvan_bin, tmp_path):
    (tmp_path / "one.cir").write_text("one\nV1 in 0 AC 1\nR1 in 0 1\nE1 o 0 LAPLACE {V(in)} {1/(1+s/1k)}\n.end\n")
    t = term([kirvan_bin, "one.cir"], cwd=str(tmp_path))
    t.wait_for("ou ?: one.cir")
    t.send("\r")
    t.wait_for("* Linha 4: LAPLACE de ordem 1: integradores C e G, escala 1E+3 rad/s")
    t.send("\x03")
    assert t.wait_exit() == 255
