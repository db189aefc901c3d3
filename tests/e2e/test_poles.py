"""Poles and zeros from --poles and from the menu's command Z: the same roots, the
closed forms of a Sallen-Key low-pass, the unit of the axis, an unstable pole marked,
and a line that is not rational refused."""
import csv
import io
import math
import re
import subprocess

from driver import MENU_PROMPT, settle
from test_graph_use import frame

from test_menu import kterm, start, to_menu  # noqa: F401  (kterm is a fixture)

# Unity-gain Sallen-Key low-pass: w0 = 1/sqrt(R1 R2 C1 C2), Q = sqrt(R1 R2 C1 C2)/(C2 (R1 + R2)).
SALLEN_KEY = "4\r\nV1 1 0 1\r\nR1 1 2 10e3\r\nR2 2 3 22e3\r\nC1 2 4 10e-9\r\nC2 3 0 1e-9\r\nO1 4 3 4\r\n"
R1, R2, C1, C2 = 10e3, 22e3, 10e-9, 1e-9
W0 = 1 / math.sqrt(R1 * R2 * C1 * C2)
Q = math.sqrt(R1 * R2 * C1 * C2) / (C2 * (R1 + R2))
# Positive feedback round an op amp of gain GB/s: one pole at GB R / (R + Rs) > 0.
UNSTABLE = "1\r\nA1 0 1 1 6.28e6 75\r\nR1 1 0 1000\r\n"


def poles(kirvan_bin, tmp_path, netlist, *options):
    (tmp_path / "c.net").write_bytes(netlist.encode("latin-1"))
    return subprocess.run([kirvan_bin, "--poles", "-", *options, str(tmp_path / "c.net")],
                          capture_output=True, timeout=60)


def test_poles_csv_holds_the_pair_of_the_formula_in_both_units(kirvan_bin, tmp_path):
    for options, unit in ((["--node", "4"], 1), (["--node", "4", "--hz"], 2 * math.pi)):
        r = poles(kirvan_bin, tmp_path, SALLEN_KEY, *options)
        assert r.returncode == 0, r.stderr
        text = r.stdout.decode()
        assert text.splitlines()[0] == "kind,re,im,multiplicity,f0,q,unit"
        rows = list(csv.DictReader(io.StringIO(text)))
        assert [x["kind"] for x in rows] == ["pole", "pole"]  # the pair as two rows, no finite zero
        assert float(rows[0]["im"]) == -float(rows[1]["im"])
        for x in rows:
            assert len(x["re"].split("e")[0].replace("-", "").replace(".", "")) == 21
            assert x["multiplicity"] == "1"
            assert x["unit"] == ("rad/s" if unit == 1 else "Hz")
            assert math.isclose(float(x["f0"]), W0 / unit, rel_tol=1e-14)
            assert math.isclose(float(x["q"]), Q, rel_tol=1e-14)
            assert math.isclose(math.hypot(float(x["re"]), float(x["im"])), W0 / unit, rel_tol=1e-14)


def test_a_line_that_is_not_rational_is_refused_by_name(kirvan_bin, tmp_path):
    r = poles(kirvan_bin, tmp_path, "2\r\nV1 1 0 1\r\nU1 1 0 2 100 1e-6\r\nR1 2 0 1000\r\n", "--node", "2")
    assert r.returncode == 1 and r.stdout == b""
    assert "O elemento U1 não é racional em s" in r.stderr.decode().replace("ä", "ã")


def listing(t):
    """The roots the listing shows: (section, re, im, f0, Q, rest of the line)."""
    rows, section = [], None
    for line in t.lines():
        if line.startswith("Pólos") or line.startswith("Zeros"):
            section = line.split()[0]
        m = re.match(r"\s*\d+\s+(\S+)(?: ±j\s+(\S+))?\s+f0:\s+(\S+) Q:\s+(\S+)(.*)", line)
        if m and section:
            rows.append((section, float(m.group(1)), float(m.group(2) or 0), float(m.group(3)), m.group(4),
                         m.group(5)))
    return rows


def test_command_z_lists_the_pair_once_as_poles_writes_it(kterm, kirvan_bin, tmp_path):
    r = poles(kirvan_bin, tmp_path, SALLEN_KEY, "--node", "4")
    upper = [x for x in csv.DictReader(io.StringIO(r.stdout.decode())) if float(x["im"]) > 0]
    t = start(kterm, tmp_path, SALLEN_KEY)
    to_menu(t, node="4")
    t.send("Z")
    t.wait_for(re.compile(r"^Zeros do nó 4", re.M))
    t.wait_for("nenhum")
    rows = listing(t)
    assert len(rows) == 1 and rows[0][0] == "Pólos", t.text()
    _, re_, im, f0, q, rest = rows[0]
    assert math.isclose(re_, float(upper[0]["re"]), rel_tol=1e-6)
    assert math.isclose(im, float(upper[0]["im"]), rel_tol=1e-6)
    assert math.isclose(f0, W0, rel_tol=1e-6) and math.isclose(float(q), Q, rel_tol=1e-4)
    assert "instável" not in rest
    t.wait_for("Mapa do plano s? (N)")
    t.send("\rT\r")
    assert t.wait_exit() == 0


def test_command_z_marks_an_unstable_pole(kterm, tmp_path):
    t = start(kterm, tmp_path, UNSTABLE)
    to_menu(t, node="1")
    t.send("Z")
    t.wait_for("instável")
    rows = listing(t)
    assert len(rows) == 1
    assert math.isclose(rows[0][1], 6.28e6 * 1000 / 1075, rel_tol=1e-6) and rows[0][2] == 0
    # The mark in the highlight colour, as every marked part of a listing.
    column, row = t.find("instável")
    assert t.colour(column, row) == "brightyellow"
    t.send("N")
    t.wait_for(re.compile(r"^#", re.M))
    t.send("T\r")
    assert t.wait_exit() == 0


def open_map(term, kirvan_bin, tmp_path, snapshot_dir):
    """The Sallen-Key section's s-plane map in the text presenter, its first root chosen;
    with the number of frames shown before it."""
    (tmp_path / "c.net").write_bytes(SALLEN_KEY.encode("latin-1"))
    t = term([kirvan_bin, "c.net"], cwd=str(tmp_path), snapshots=snapshot_dir, graphics="unicode")
    from driver import accept_netlist, to_menu as driver_to_menu
    accept_netlist(t, "c.net")
    driver_to_menu(t, node="4")
    shown = len(list(snapshot_dir.glob("*.png")))
    t.send("Z")
    t.wait_for("Mapa do plano s? (N)")
    t.send("S")
    t.wait_for("Pólo 1:")
    settle(t)
    return t, shown


def test_the_map_steps_from_root_to_root_and_esc_returns_to_the_menu(term, kirvan_bin, tmp_path, snapshot_dir):
    t, shown = open_map(term, kirvan_bin, tmp_path, snapshot_dir)
    first = frame(snapshot_dir, shown + 1)
    # The text presenter writes the read-out as characters: the lower pole first.
    readout = next(l for l in t.lines() if "Pólo 1:" in l)
    assert "-j" in readout and "Q:" in readout
    # And the marks as the legend's characters on the plane: the pair, one above the other.
    marks = [(c, r) for r, l in enumerate(t.lines()) if 0 < r < 24 for c, ch in enumerate(l) if c > 8 and ch == "x"]
    assert len(marks) == 2 and marks[0][0] == marks[1][0], t.text()
    t.key("right")
    t.wait_for("Pólo 2:")
    settle(t)
    second = frame(snapshot_dir, shown + 2)
    assert "+j" in next(l for l in t.lines() if "Pólo 2:" in l)
    # The cursor's box moved from the lower pole to the upper one: the accent pixels differ.
    def accent(f):
        return {(x, y) for y in range(f.height) for x in range(f.width) if f.at(x, y) == 14}
    a, b = accent(first), accent(second)
    assert a and b and a != b
    assert max(y for _, y in b) < min(y for _, y in a)  # upper pole higher on the screen
    t.key("esc")
    t.wait_for(MENU_PROMPT)
    t.send("T\r")
    assert t.wait_exit() == 0


def test_plus_and_minus_zoom_the_map_about_the_cursors_root(term, kirvan_bin, tmp_path, snapshot_dir):
    t, _ = open_map(term, kirvan_bin, tmp_path, snapshot_dir)
    assert any("+amplia" in l for l in t.lines()) and any("-reduz" in l for l in t.lines())
    number = r"-?\d\.\d+E[+-]\d+"

    def real_axis():
        """The window's left and right edges: the last two numbers of the row that names the
        real axis (the imaginary axis's lower edge may come first)."""
        row = next(l for l in t.lines() if "Re (" in l)
        left, right = (float(x) for x in re.findall(number, row)[-2:])
        return left, right

    root = float(re.findall(number, next(l for l in t.lines() if "Pólo 1:" in l))[1])
    left, right = real_axis()
    for key, size in (("+", 2), ("+", 4), ("-", 2)):
        t.send(key)
        settle(t)
        l2, r2 = real_axis()
        # The edges are labelled to three digits.
        assert math.isclose(r2 - l2, (right - left) / size, rel_tol=1e-2), (key, l2, r2)
        assert math.isclose((l2 + r2) / 2, root, abs_tol=1e-2 * (r2 - l2)), (key, l2, r2)
    t.send("-")
    settle(t)
    assert real_axis() == (left, right)
    t.key("esc")
    t.wait_for(MENU_PROMPT)
    t.send("T\r")
    assert t.wait_exit() == 0
