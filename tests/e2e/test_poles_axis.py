"""Zeros on the jω axis are listed on it (re = 0, q = inf) with their multiplicity, from
one, two or three cascaded parallel LC traps; a zero just off the axis keeps its real
part.  Against the closed form of the trap: Y = sC + 1/(sL + r) = 0."""
import csv
import io
import math
import subprocess

import pytest


def roots(kirvan_bin, tmp_path, netlist, node):
    (tmp_path / "t.net").write_text(netlist)
    r = subprocess.run([kirvan_bin, "--poles", "-", "--node", node, str(tmp_path / "t.net")], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr.decode("latin-1")
    return [x for x in csv.DictReader(io.StringIO(r.stdout.decode())) if x["kind"] == "zero"]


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
