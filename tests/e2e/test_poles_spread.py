"""Poles decades apart: every pole of RC ladders spread over 2 to 12 decades (buffered or
not, in both netlist forms, and random fifth-order ones) against the roots of the exact
denominator, found in rational arithmetic."""
import csv
import io
import random
import subprocess
from fractions import Fraction as F

import pytest

from exact_roots import mul, negative_real_roots, rc_ladder_denominator


def listed_poles(kirvan_bin, tmp_path, text, node, name="c.net"):
    (tmp_path / name).write_text(text)
    r = subprocess.run([kirvan_bin, "--poles", "-", "--node", node, str(tmp_path / name)],
                       capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr.decode("latin-1")
    rows = [x for x in csv.DictReader(io.StringIO(r.stdout.decode())) if x["kind"] == "pole"]
    assert all(float(x["im"]) == 0 and x["multiplicity"] == "1" for x in rows), rows
    return sorted(float(x["re"]) for x in rows)


def agree(found, exact, rel=1e-15):
    exact = sorted(float(x) for x in exact)
    assert len(found) == len(exact), (found, exact)
    for f, e in zip(found, exact):
        assert abs(f - e) <= rel * abs(e), (f, e)


def ladder(rs, cs, first_node=1):
    """Native lines of an RC ladder from first_node on: R_k into node k, C_k to ground."""
    lines, node = [], first_node
    for k, (r, c) in enumerate(zip(rs, cs)):
        lines += [f"R{first_node}{k} {node} {node + 1} {r}", f"C{first_node}{k} {node + 1} 0 {c}"]
        node += 1
    return lines, node


@pytest.mark.parametrize("decades", [2, 4, 6, 8, 10, 12])
@pytest.mark.parametrize("sections", [2, 3])
def test_a_ladder_whose_poles_lie_decades_apart_lists_them_all(kirvan_bin, tmp_path, decades, sections):
    rs = ["1"] * sections
    cs = ["1"] + [f"1e-{decades * k // (sections - 1)}" for k in range(1, sections)]
    lines, last = ladder(rs, cs)
    text = "\n".join([str(last), "V1 1 0 1", *lines]) + "\n"
    exact = negative_real_roots(rc_ladder_denominator(rs, cs))
    assert len(exact) == sections
    agree(listed_poles(kirvan_bin, tmp_path, text, str(last)), exact)


@pytest.mark.parametrize("decades", [2, 6, 9, 12])
def test_a_buffer_between_sections_decades_apart_keeps_both_poles(kirvan_bin, tmp_path, decades):
    # A current source into a capacitor and resistor, buffered into a second RC section.
    text = f"3\nZ1 0 1 1\nC1 1 0 1\nE1 2 0 1 0 1\nR2 2 3 1\nC2 3 0 1e-{decades}\n"
    agree(listed_poles(kirvan_bin, tmp_path, text, "3"), [-1, -F(10) ** decades])
    # Two ladders of two sections each behind one buffer: the union of their poles.
    first, node = ladder(["1", "1"], ["1", f"1e-{decades // 2}"])
    second, last = ladder(["1", "1"], [f"1e-{decades // 2}", f"1e-{decades}"], node + 1)
    text = "\n".join([str(last), "V1 1 0 1", *first, f"E1 {node + 1} 0 {node} 0 1", *second]) + "\n"
    denominator = mul(rc_ladder_denominator(["1", "1"], ["1", f"1e-{decades // 2}"]),
                      rc_ladder_denominator(["1", "1"], [f"1e-{decades // 2}", f"1e-{decades}"]))
    exact = negative_real_roots(denominator)
    assert len(exact) == 4
    agree(listed_poles(kirvan_bin, tmp_path, text, str(last)), exact)


@pytest.mark.parametrize("c2", ["100f", "1p"])
def test_a_parasitic_pole_of_a_spice_deck_is_listed(kirvan_bin, tmp_path, c2):
    text = f"rf\nV1 in 0 AC 1\nR1 in a 10k\nC1 a 0 10u\nR2 a out 10\nC2 out 0 {c2}\n.end\n"
    cs = ["1e-5", "1e-13" if c2 == "100f" else "1e-12"]
    agree(listed_poles(kirvan_bin, tmp_path, text, "out", "rf.cir"),
          negative_real_roots(rc_ladder_denominator(["1e4", "10"], cs)))


@pytest.mark.parametrize("c", ["1e-14", "1e-21", "1e-25", "1e-30"])
def test_a_tiny_capacitor_still_has_its_pole(kirvan_bin, tmp_path, c):
    text = f"2\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 {c}\n"
    agree(listed_poles(kirvan_bin, tmp_path, text, "2"), [-1 / (1000 * F(c))])
    # beside a section at the circuit's own scale, where the pole lies 11 to 18 decades
    # above the other and beyond what the pencil's eigenvalues resolve
    if c in ("1e-14", "1e-21"):
        text = f"3\nV1 1 0 1\nR1 1 2 1\nC1 2 0 1\nR2 2 3 1000\nC2 3 0 {c}\n"
        agree(listed_poles(kirvan_bin, tmp_path, text, "3"),
              negative_real_roots(rc_ladder_denominator(["1", "1000"], ["1", c])))


@pytest.mark.parametrize("c", ["1e-35", "1e-60", "1e-300", "1e-1000"])
def test_a_pole_far_beyond_the_circuits_scale_is_found(kirvan_bin, tmp_path, c):
    # 31 to 997 decades above a section at 1 rad/s: beyond the pencil's eigenvalues and
    # the first far circle, found from circles out to the end of the arithmetic's range
    # (compared as exact fractions: 1e997 is beyond a float)
    (tmp_path / "c.net").write_text(f"3\nV1 1 0 1\nR1 1 2 1\nC1 2 0 1\nR2 2 3 1000\nC2 3 0 {c}\n")
    r = subprocess.run([kirvan_bin, "--poles", "-", "--node", "3", str(tmp_path / "c.net")], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr.decode("latin-1")
    rows = [x for x in csv.DictReader(io.StringIO(r.stdout.decode())) if x["kind"] == "pole"]
    assert all(F(x["im"]) == 0 and x["multiplicity"] == "1" for x in rows), rows
    found = sorted(F(x["re"]) for x in rows)
    exact = sorted(negative_real_roots(rc_ladder_denominator(["1", "1000"], ["1", c])))
    assert len(found) == len(exact) == 2, (found, exact)
    for f, e in zip(found, exact):
        assert abs(f - e) <= abs(e) / 10**15, (f, e)


@pytest.mark.parametrize("decades", [20, 30, 60, 300])
@pytest.mark.parametrize("sections", [2, 3])
def test_a_ladder_whose_values_lie_far_from_one_keeps_its_poles(kirvan_bin, tmp_path, decades, sections):
    # R = 1e30 with C = 1e-30: poles near 1 rad/s, but conductances 30 decades below the
    # source's unit entries; and the same with the later sections' poles two decades up
    rs, cs = [f"1e{decades}"] * sections, [f"1e-{decades}"] * sections
    for r, c in [(rs, cs), (rs, cs[:1] + [f"1e-{decades + 2}"] * (sections - 1))]:
        lines, last = ladder(r, c)
        text = "\n".join([str(last), "V1 1 0 1", *lines]) + "\n"
        exact = negative_real_roots(rc_ladder_denominator(r, c))
        assert len(exact) == sections
        agree(listed_poles(kirvan_bin, tmp_path, text, str(last)), exact)


def test_random_fifth_order_ladders_list_every_pole(kirvan_bin, tmp_path):
    rng = random.Random(27)
    for _ in range(60):
        rs = [f"{10 ** rng.uniform(0, 6):.4g}" for _ in range(5)]
        cs = [f"{10 ** rng.uniform(-12.7, -6.1):.4g}" for _ in range(5)]
        lines, last = ladder(rs, cs)
        text = "\n".join([str(last), "V1 1 0 1", *lines]) + "\n"
        exact = negative_real_roots(rc_ladder_denominator(rs, cs))
        assert len(exact) == 5, (rs, cs)
        # a pole ten decades below the others keeps fewer of its digits in det Y
        agree(listed_poles(kirvan_bin, tmp_path, text, str(last)), exact, 1e-13)
