"""Poles and zeros of --poles against ngspice's pole-zero analysis, run on the same deck,
where ngspice succeeds: the 1 kHz, 1 kOhm Butterworth ladders of order 3 and 5, the
third-order high-pass made of the same ladder, and an RLC notch biquad.  ngspice prints 15 digits and iterates in double precision."""
import csv
import io
import math
import re
import shutil
import subprocess

import pytest
from ladders import butterworth_elements

pytestmark = pytest.mark.skipif(shutil.which("ngspice") is None, reason="ngspice is not installed")


def ladder(order, w0=2000 * math.pi, r=1000.0):
    """The doubly terminated Butterworth ladder, shunt C first; its last node is the load."""
    elements, node = butterworth_elements(order, w0, r)
    lines = [f"butterworth {order}", "V1 in 0 DC 0 AC 1", f"R1 in 1 {r!r}"]
    lines += [f"{name} {a} {b} {value!r}" for name, a, b, value in elements]
    lines.append(f"R2 {node} 0 {r!r}")
    return lines, str(node)


def highpass(order, w0=2000 * math.pi, r=1000.0):
    """The same ladder turned into a high-pass: shunt L, series C; an n-fold zero at s = 0."""
    lines, node = [f"highpass {order}", "V1 in 0 DC 0 AC 1", f"R1 in 1 {r!r}"], 1
    for k in range(1, order + 1):
        g = 2 * math.sin((2 * k - 1) * math.pi / (2 * order))
        if k % 2:
            lines.append(f"L{k} {node} 0 {r / (g * w0)!r}")
        else:
            lines.append(f"C{k} {node} {node + 1} {1 / (g * r * w0)!r}")
            node += 1
    lines.append(f"R2 {node} 0 {r!r}")
    return lines, str(node)


def notch():
    """R into a series L-C to ground: zeros at +-j/sqrt(LC), poles of s^2 + (R/L)s + 1/LC."""
    return ["rlc notch", "V1 in 0 DC 0 AC 1", "R1 in out 100", "L1 out mid 10e-3", "C1 mid 0 1e-6"], "out"


def deck(tmp_path, lines, out):
    control = [".control", f"pz in 0 {out} 0 vol pz", "set numdgt=15", "print all", "quit 0", ".endc", ".end"]
    path = tmp_path / "c.cir"
    path.write_text("\n".join(lines + control) + "\n")
    return path


def ngspice_roots(path):
    done = subprocess.run(["ngspice", "-b", str(path)], capture_output=True, text=True, timeout=60)
    roots = {"pole": [], "zero": []}
    for kind, re_, im in re.findall(r"^(pole|zero)\(\d+\) = (\S+),(\S+)$", done.stdout, re.M):
        roots[kind].append(complex(float(re_), float(im)))
    return roots


def kirvan_roots(kirvan_bin, path, out):
    done = subprocess.run([kirvan_bin, "--poles", "-", "--node", out, str(path)], capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr
    roots = {"pole": [], "zero": []}
    for row in csv.DictReader(io.StringIO(done.stdout.decode())):
        roots[row["kind"]] += [complex(float(row["re"]), float(row["im"]))] * int(row["multiplicity"])
    return roots


@pytest.mark.parametrize("circuit", [lambda: ladder(3), lambda: ladder(5), lambda: highpass(3), notch],
                         ids=["butter3", "butter5", "highpass3", "notch"])
def test_every_root_agrees_with_ngspice(kirvan_bin, tmp_path, circuit):
    lines, out = circuit()
    path = deck(tmp_path, lines, out)
    theirs, ours = ngspice_roots(path), kirvan_roots(kirvan_bin, path, out)
    assert theirs["pole"], "ngspice found no poles"
    for kind in ("pole", "zero"):
        assert len(ours[kind]) == len(theirs[kind]), kind
        left = list(ours[kind])
        for root in theirs[kind]:
            best = min(left, key=lambda r: abs(r - root))
            assert abs(best - root) <= 1e-12 * abs(root) + 1e-9, (kind, root, best)
            left.remove(best)


def test_the_notchs_zeros_and_poles_have_their_closed_forms(kirvan_bin, tmp_path):
    lines, out = notch()
    ours = kirvan_roots(kirvan_bin, deck(tmp_path, lines, out), out)
    w0, sigma = 1 / math.sqrt(10e-3 * 1e-6), 100 / (2 * 10e-3)
    assert sorted(z.imag for z in ours["zero"]) == pytest.approx([-w0, w0], rel=1e-15)
    assert all(abs(z.real) <= 1e-12 * w0 for z in ours["zero"])
    for p in ours["pole"]:
        assert p.real == pytest.approx(-sigma, rel=1e-14)
        assert abs(p.imag) == pytest.approx(math.sqrt(w0 * w0 - sigma * sigma), rel=1e-14)
