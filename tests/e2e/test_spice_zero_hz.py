"""A deck's sweep from 0 Hz: the 0 Hz point is the DC limit (inductors and windings
shorts, capacitors open), as ngspice's AC analysis gives it, with its exact slope (the
group delay there); a deck with no DC solution names the point and the reason, and a
native netlist keeps its classic run-time error at 0."""
import csv
import io
import math
import shutil
import subprocess
from fractions import Fraction as F

import pytest
from driver import accept_netlist, terminate, to_menu
from exact_mna import Cx, Mna

LADDER = """Ladder from 0 Hz with a transformer
V1 in 0 ac 1
R1 in a 50
L1 a b 10m
C1 b 0 1u
R2 b c 200
L2 c 0 1m
L3 d 0 4m
K1 L2 L3 0.5
R3 d 0 1k
E1 e 0 b 0 2
R4 e f 1k
C2 f 0 10n
R5 f 0 3k
.ac lin 4 0 3k
.end
"""


def ladder_exact():
    m = Mna()
    m.voltage("in", "0", 1)
    m.resistor("in", "a", 50)
    m.inductor("a", "b", F(1, 100))
    m.capacitor("b", "0", F(1, 10**6))
    m.resistor("b", "c", 200)
    m.inductors_coupled([("c", "0", F(1, 1000)), ("d", "0", F(4, 1000))], {(0, 1): F(1, 1000)})  # M = 0.5*2m
    m.resistor("d", "0", 1000)
    m.vcvs("e", "0", "b", "0", 2)
    m.resistor("e", "f", 1000)
    m.capacitor("f", "0", F(1, 10**8))
    m.resistor("f", "0", 3000)
    return m


def run(kirvan_bin, *args):
    return subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, timeout=60)


def rows(text):
    return list(csv.DictReader(io.StringIO(text)))


def test_zero_hz_point_is_the_exact_dc_limit_with_its_delay(kirvan_bin, tmp_path):
    deck = tmp_path / "ladder.cir"
    deck.write_text(LADDER)
    m = ladder_exact()
    x0, x1 = m.at_zero()
    for node in ("b", "f"):
        r = run(kirvan_bin, "--csv", "-", "--delay", "--node", node, deck)
        assert r.returncode == 0, r.stderr
        row = rows(r.stdout.decode())[0]
        k = m.names[node]
        assert float(row["f_hz"]) == 0
        assert float(row[f"v({node})_re"]) == pytest.approx(float(x0[k]), rel=1e-17)
        assert float(row[f"v({node})_im"]) == 0
        # d(phase)/dw at 0 from dV/ds there: the DC limit's own slope
        assert float(row["gd_s"]) == pytest.approx(float(-x1[k] / x0[k]), rel=1e-15)
    # the band edge 3 dB below the gain at the start, 0 Hz
    r = run(kirvan_bin, "--measure", "-", "--node", "f", "--level-from", "start", deck)
    assert r.returncode == 0, r.stderr
    edge = float(dict(line.split(",")[:2] for line in r.stdout.decode().splitlines())["upper_edge_frequency"])
    v = complex(m.at(Cx(0, F(2 * math.pi * edge)))[m.names["f"]])
    assert abs(v) == pytest.approx(float(x0[m.names["f"]]) * 10 ** (-3 / 20), rel=1e-12)
    # the solve at one frequency, s = 0: the same limit at every node
    r = run(kirvan_bin, "--at", "0,0", deck)
    assert r.returncode == 0, r.stderr
    listed = {line.split(":")[1].split()[-1]: line.split(":")[-1].split() for line in r.stdout.decode().splitlines()}
    for node, k in m.names.items():
        assert float(listed[node][0]) == pytest.approx(float(x0[k]), abs=1e-11) and float(listed[node][1].rstrip("j")) == 0
    # the sensitivities there: v(f) = 2·R2/(R1 + R2)·R5/(R4 + R5), and no capacitor,
    # inductor or coupling counts at DC
    r = run(kirvan_bin, "--sensitivity", "-", "--at", "0,0", "--node", "f", deck)
    assert r.returncode == 0, r.stderr
    got = {(x["element"], x["parameter"]): float(x["s_re"]) for x in rows(r.stdout.decode())}
    want = {("R1", "R"): -0.2, ("R2", "R"): 0.2, ("R4", "R"): -0.25, ("R5", "R"): 0.25, ("E1", "Av"): 1, ("V1", "Vr"): 1}
    for key, value in got.items():
        assert value == pytest.approx(want.get(key, 0), rel=1e-17, abs=1e-18), key
    # the grounded winding's node: 0 V at DC
    r = run(kirvan_bin, "--csv", "-", "--node", "d", deck)
    assert float(rows(r.stdout.decode())[0]["v(d)_re"]) == 0


@pytest.mark.skipif(shutil.which("ngspice") is None, reason="ngspice is not installed")
def test_every_point_from_zero_agrees_with_ngspice(kirvan_bin, tmp_path):
    nodes = ["b", "d", "f"]
    theirs = tmp_path / "theirs.cir"
    out = tmp_path / "oracle.txt"
    theirs.write_text(LADDER.replace(".end", f".control\nset wr_singlescale\noption numdgt=17\nrun\n"
                                             f"wrdata {out} {' '.join(f'v({n})' for n in nodes)}\nquit 0\n.endc\n.end"))
    subprocess.run(["ngspice", "-b", str(theirs)], capture_output=True, timeout=60, check=True)
    oracle = [list(map(float, line.split())) for line in out.read_text().splitlines() if line.strip()]
    deck = tmp_path / "ladder.cir"
    deck.write_text(LADDER)
    r = run(kirvan_bin, "--csv", "-", "--node", ",".join(nodes), deck)
    assert r.returncode == 0, r.stderr
    ours = rows(r.stdout.decode())
    assert len(ours) == len(oracle) == 4
    for mine, row in zip(ours, oracle):
        assert float(mine["f_hz"]) == pytest.approx(row[0], abs=1e-9)
        theirs_v = [complex(row[1 + 2 * k], row[2 + 2 * k]) for k in range(len(nodes))]
        mine_v = [complex(float(mine[f"v({n})_re"]), float(mine[f"v({n})_im"])) for n in nodes]
        norm = max(abs(v) for v in theirs_v)
        assert max(abs(a - b) for a, b in zip(mine_v, theirs_v)) <= 1e-9 * norm


@pytest.mark.parametrize(
    "body, reason",
    [
        ("C1 1 2 1u\nC2 2 0 1u\n", "Em 0 Hz: o circuito näo tem soluçäo DC"),
        ("R1 1 2 1\nL1 1 0 1m\n", "Em 0 Hz: curto de L1 em paralelo com uma fonte de tensäo"),
    ],
)
def test_a_deck_without_dc_solution_names_the_point_and_why(kirvan_bin, tmp_path, body, reason):
    deck = tmp_path / "nodc.cir"
    deck.write_text(f"no dc\nV1 1 0 ac 1\n{body}.ac lin 3 0 1k\n.end\n")
    r = run(kirvan_bin, "--csv", "-", "--node", 1, deck)
    assert r.returncode == 1
    assert reason in r.stderr.decode("cp437") or reason in r.stderr.decode("utf-8", "replace")


def test_the_delay_at_zero_in_a_loop_of_inductors_is_refused_but_the_values_stand(kirvan_bin, tmp_path):
    deck = tmp_path / "loop.cir"
    deck.write_text("loop\nV1 1 0 ac 1\nR1 1 2 1\nL1 2 3 1m\nL2 2 3 1m\nR2 3 0 3\n.ac lin 3 0 1k\n.end\n")
    r = run(kirvan_bin, "--csv", "-", "--node", 2, deck)
    assert r.returncode == 0, r.stderr
    assert float(rows(r.stdout.decode())[0]["v(2)_re"]) == 0.75
    r = run(kirvan_bin, "--csv", "-", "--delay", "--node", 2, deck)
    assert r.returncode == 1
    assert "laço de indutores" in r.stderr.decode("utf-8", "replace")


def test_a_native_netlist_from_zero_keeps_its_classic_error(kirvan_bin, tmp_path):
    net = tmp_path / "rl.net"
    net.write_text("2\nZ1 0 1 1 1\nL1 1 2 1\nR1 2 0 1\n")
    r = run(kirvan_bin, "--csv", "-", "--linear", "--from", 0, "--to", 1, "--segments", 64, net)
    assert r.returncode == 207


def test_the_interactive_graph_from_zero_is_drawn(term, kirvan_bin, tmp_path):
    (tmp_path / "ladder.cir").write_text(LADDER)
    t = term([kirvan_bin, "ladder.cir"], cwd=str(tmp_path))
    accept_netlist(t, "ladder.cir")
    to_menu(t, node="f")
    terminate(t)
