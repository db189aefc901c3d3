"""SPICE decks beyond the classic capacity (100 variables, 300 elements, 200 node
indices, 641 points): a 1000-section RC ladder against its recurrence in 50-digit
arithmetic, and a 30 x 30 RC grid against ngspice on the same deck, both within their
bounds normwise; a deck's .ac and --points give exactly their points, however many, or
say how much memory they need; a native netlist keeps the classic limits and messages."""
import csv
import io
import pathlib
import shutil
import subprocess
from decimal import Decimal as D, getcontext

import pytest

PI = D("3.14159265358979323846264338327950288419716939937510582097494459")
R, CAP = D(1000), D("1e-9")


def ladder_deck(sections, sweep=".ac dec 4 1e-3 1e5"):
    """1 V into a chain of 1 kΩ series resistors, 1 nF from every node after the first to
    ground: n0 … n<sections>."""
    lines = ["rc ladder", "V1 n0 0 AC 1"]
    for k in range(1, sections + 1):
        lines += [f"R{k} n{k - 1} n{k} 1k", f"C{k} n{k} 0 1n"]
    return "\n".join(lines + [sweep, f".print ac v(n{sections})", ".end"]) + "\n"


def grid_deck(m, sweep=".ac dec 3 10 1meg"):
    """An m x m grid of 1 kΩ resistors, 1 nF from every node to ground, 1 V into a corner."""
    lines = ["rc grid", "V1 g0_0 0 AC 1"]
    for i in range(m):
        for j in range(m):
            if j + 1 < m:
                lines.append(f"RH{i}_{j} g{i}_{j} g{i}_{j + 1} 1k")
            if i + 1 < m:
                lines.append(f"RV{i}_{j} g{i}_{j} g{i + 1}_{j} 1k")
            lines.append(f"C{i}_{j} g{i}_{j} 0 1n")
    return "\n".join(lines + [sweep, f".print ac v(g{m - 1}_{m - 1})", ".end"]) + "\n"


def cmul(a, b):
    return (a[0] * b[0] - a[1] * b[1], a[0] * b[1] + a[1] * b[0])


def cdiv(a, b):
    d = b[0] * b[0] + b[1] * b[1]
    return ((a[0] * b[0] + a[1] * b[1]) / d, (a[1] * b[0] - a[0] * b[1]) / d)


def exact_ladder(f, sections):
    """The node voltages n0 … n<sections> at f hertz, from the far end back: the last node
    at 1, each series current the one after it plus its node's capacitor current, then all
    divided by n0's voltage."""
    getcontext().prec = 50
    y = (D(0), 2 * PI * f * CAP)  # jωC
    v, i = (D(1), D(0)), cmul(y, (D(1), D(0)))
    volts = [v]
    for _ in range(sections):
        v = (v[0] + R * i[0], v[1] + R * i[1])
        volts.append(v)
        yv = cmul(y, v)
        i = (i[0] + yv[0], i[1] + yv[1])
    volts.reverse()
    return [cdiv(x, volts[0]) for x in volts]


def run(kirvan_bin, path, *options, check=True):
    done = subprocess.run([kirvan_bin, *options, str(path)], capture_output=True, timeout=120)
    if check:
        assert done.returncode == 0, done.stderr.decode("latin-1")
    return done


def csv_rows(kirvan_bin, path, *options):
    return list(csv.reader(io.StringIO(run(kirvan_bin, path, "--csv", "-", *options).stdout.decode())))


def normwise(found, exact):
    """max |found - exact| / max |exact| over the real and imaginary parts."""
    return max(abs(a - b) for a, b in zip(found, exact)) / max(abs(x) for x in exact)


@pytest.mark.parametrize("solver", ["auto", "classic"])
def test_a_thousand_section_ladder_is_exact_to_1e15(kirvan_bin, tmp_path, solver):
    path = tmp_path / "ladder.cir"
    path.write_text(ladder_deck(1000))
    rows = csv_rows(kirvan_bin, path, "--solver", solver)
    assert rows[0][:3] == ["f_hz", "v(n0)_re", "v(n0)_im"] and rows[0][-1] == "v(n1000)_im"
    assert len(rows) == 1 + 33  # the deck's points: 8 decades, 4 a decade
    worst = 0
    for row in rows[1:]:
        exact = [part for v in exact_ladder(D(row[0]), 1000) for part in v]
        worst = max(worst, normwise([D(x) for x in row[1:]], exact))
    assert worst <= D("1e-15"), worst


def test_the_ladders_table_is_its_exact_gain(kirvan_bin, tmp_path):
    path = tmp_path / "ladder.cir"
    path.write_text(ladder_deck(1000))
    lines = run(kirvan_bin, path, "--table", "-").stdout.decode("latin-1").split("\n")
    rows = [line.split() for line in lines if line[:1] == " " or line[:1].isdigit()]
    rows = [r for r in rows if len(r) == 5 and r[0][0].isdigit()]
    assert len(rows) == 33
    getcontext().prec = 50
    for k, r in enumerate(rows):
        f = D("1e-3") * D(10) ** (D(k) / 4)  # the deck's point; the table rounds it to 9 decimals
        assert abs(D(r[0]) - f) <= D("5e-10") + f * D("1e-15")
        v = exact_ladder(f, 1000)[-1]
        gain_db = max(10 * (v[0] * v[0] + v[1] * v[1]).log10(), D(-380))  # the table's floor
        assert abs(D(r[1]) - gain_db) <= D("5e-10") + abs(gain_db) * D("1e-15"), (r, gain_db)


@pytest.mark.skipif(shutil.which("ngspice") is None, reason="ngspice is not installed")
def test_a_30_by_30_grid_agrees_with_ngspice_to_1e9(kirvan_bin, tmp_path):
    m = 30
    deck = grid_deck(m)
    path = tmp_path / "grid.cir"
    path.write_text(deck)
    rows = csv_rows(kirvan_bin, path)
    assert len(rows[0]) == 1 + 2 * m * m
    # ngspice on the same deck, every node at 17 digits (a row of the diagonal and the far
    # side is enough for its wrdata's line)
    names = [f"g{k}_{k}" for k in range(m)] + [f"g{m - 1}_{k}" for k in range(m - 1)]
    theirs = deck.replace(".end\n", ".control\nset wr_singlescale\noption numdgt=17\nrun\nwrdata "
                          + str(tmp_path / "oracle.txt") + " " + " ".join(f"v({n})" for n in names)
                          + "\nquit 0\n.endc\n.end\n")
    (tmp_path / "theirs.cir").write_text(theirs)
    subprocess.run(["ngspice", "-b", str(tmp_path / "theirs.cir")], capture_output=True, timeout=120)
    oracle = [[float(x) for x in line.split()] for line in (tmp_path / "oracle.txt").read_text().splitlines()]
    assert len(oracle) == len(rows) - 1 == 16
    column = {name: k for k, name in enumerate(rows[0])}
    worst = 0.0
    for row, ref in zip(rows[1:], oracle):
        assert float(row[0]) == pytest.approx(ref[0], rel=1e-12)
        found = [float(row[column[f"v({n})_{part}"]]) for n in names for part in ("re", "im")]
        worst = max(worst, normwise(found, ref[1:]))
    assert worst <= 1e-9, worst


def test_native_netlists_keep_the_classic_limits(kirvan_bin, tmp_path):
    # 101 nodes in a native netlist: the classic message and exit code, as before.
    path = tmp_path / "big.net"
    path.write_text("101\n" + "".join(f"R{k} {k} 0 1\n" for k in range(1, 102)))
    done = run(kirvan_bin, path, "--table", "-", check=False)
    assert done.returncode == 1
    assert done.stderr.decode() == "Erro: O máximo de variáveis é 100\n"


RC_DECK = "rc\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n{sweep}\n.print ac v(out)\n.end\n"


def rc_exact(f):
    """v(out) of the RC low-pass at f hertz: 1 / (1 + jωRC)."""
    getcontext().prec = 50
    return cdiv((D(1), D(0)), (D(1), 2 * PI * f * R * D("1e-6")))


@pytest.mark.parametrize("sweep, options, points, frequency", [
    # ngspice's dec 1000: 6001 points 10^(k/1000)
    (".ac dec 1000 1 1meg", [], 6001, lambda k: D(10) ** (D(k) / 1000)),
    # --points: log and linear spacing from --from to --to, both ends exact
    (".ac dec 10 1 1k", ["--points", "2500", "--from", "10", "--to", "1e5"], 2500,
     lambda k: D(10) * D(10) ** (4 * D(k) / 2499)),
    (".ac dec 10 1 1k", ["--points", "1001", "--linear", "--from", "0", "--to", "1e4"], 1001, lambda k: D(10) * k),
    (".ac dec 10 1 1k", ["--points", "2"], 2, lambda k: D(1000) ** k),
], ids=["dec1000", "points-log", "points-linear", "points-two"])
def test_every_point_asked_for_is_swept(kirvan_bin, tmp_path, sweep, options, points, frequency):
    path = tmp_path / "rc.cir"
    path.write_text(RC_DECK.format(sweep=sweep))
    rows = csv_rows(kirvan_bin, path, *options)
    assert len(rows) == 1 + points
    getcontext().prec = 50
    worst = D(0)
    for k, row in enumerate(rows[1:]):
        f = frequency(k)
        assert abs(D(row[0]) - f) <= f * D("1e-17"), (k, row[0], f)
        v = rc_exact(D(row[0]))
        worst = max(worst, normwise([D(x) for x in row[3:5]], [v[0], v[1]]))
    assert worst <= D("1e-15"), worst
    # the table has the same points
    table = run(kirvan_bin, path, "--table", "-", *options).stdout.decode("latin-1").split("\n")
    assert len([line for line in table if len(line.split()) == 5 and line.split()[1][0] in "-0123456789"]) == points


def test_points_that_do_not_fit_say_what_they_need(kirvan_bin, tmp_path):
    path = tmp_path / "ladder.cir"
    path.write_text(ladder_deck(1000))
    # 100 million points of 1001 values want some 3 TB: refused up front, nothing written.
    out = tmp_path / "out.csv"
    done = run(kirvan_bin, path, "--csv", str(out), "--points", "100000000", check=False)
    assert done.returncode == 1
    assert done.stderr.decode().startswith("Erro: Memoria insuficiente: 100000000 pontos de 1001 variáveis pedem ")
    assert done.stderr.decode().endswith(" MB\n")
    megabytes = int(done.stderr.decode().split()[-2])
    assert megabytes == (100000063 * 1001 * 32 + 2**20 - 1) // 2**20
    assert not out.exists()
    for bad in ["1", "0", "x", "2.5"]:
        done = run(kirvan_bin, path, "--csv", "-", "--points", bad, check=False)
        assert done.returncode == 2 and b"--points" in done.stderr, bad
    done = run(kirvan_bin, path, "--csv", "-", "--points", "100", "--segments", "128", check=False)
    assert done.returncode == 2


def test_under_a_memory_limit_the_store_keeps_only_the_nodes_shown(kirvan_bin, tmp_path):
    """4001 points of the 1000-section ladder: every variable would take some 130 MB of
    store, the output node alone 130 kB.  Under a 120 MB address space a table or the
    CSV of a few nodes (their slopes too) comes out as without the limit; the CSV of
    every node says what it needed."""
    if b"__asan_init" in pathlib.Path(kirvan_bin).read_bytes():
        pytest.skip("AddressSanitizer reserves more address space than any limit leaves")
    path = tmp_path / "ladder.cir"
    path.write_text(ladder_deck(1000, ".ac dec 1000 1e-1 1e3"))
    limited = ["prlimit", f"--as={120 << 20}", kirvan_bin]
    for options in (["--table", "-"], ["--csv", "-", "--db", "--node", "n1000,n3"], ["--csv", "-", "--delay", "--node", "n500"]):
        free = run(kirvan_bin, path, *options).stdout
        assert len(free.splitlines()) > 4001
        done = subprocess.run([*limited, *options, str(path)], capture_output=True, timeout=120)
        assert done.returncode == 0, (options, done.stderr)
        assert done.stdout == free, options
    done = subprocess.run([*limited, "--csv", str(tmp_path / "all.csv"), str(path)], capture_output=True, timeout=120)
    assert done.returncode == 1
    assert done.stderr.decode() == (f"Erro: Memoria insuficiente: 4001 pontos de 1001 variáveis pedem "
                                    f"{((4001 + 63) * 1001 * 32 + 2**20 - 1) // 2**20} MB\n")
    assert not (tmp_path / "all.csv").exists()
