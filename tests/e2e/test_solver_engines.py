"""The two engines on every circuit of the tests and bench/: tables identical to the
byte, --csv within 1e-15 normwise at every point, a singular point reported at the same
point with the same message."""
import csv
import io
import math
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def rc_grid(side):
    """side x side nodes, 1 kOhm between neighbours, 1 nF to ground, fed at a corner."""
    nodes = side * side + 1
    lines = [str(nodes), f"V1 {nodes} 0 1", f"R0 {nodes} 1 1000"]
    r = 1
    for i in range(side):
        for j in range(side):
            n = i * side + j + 1
            if j + 1 < side:
                lines.append(f"R{r} {n} {n + 1} 1000")
                r += 1
            if i + 1 < side:
                lines.append(f"R{r} {n} {n + side} 1000")
                r += 1
            lines.append(f"C{n} {n} 0 1e-9")
    return "\r\n".join(lines) + "\r\n"


def biquads(sections):
    """Sallen-Key low-pass sections in a chain, a VCVS of gain 1e5 as each op amp."""
    lines = [str(3 * sections + 1), "V1 1 0 1"]
    for k in range(sections):
        i, a, b, o = 3 * k + 1, 3 * k + 2, 3 * k + 3, 3 * k + 4
        lines += [f"RA{k} {i} {a} 10000", f"RB{k} {a} {b} 10000", f"CA{k} {a} {o} 2e-8",
                  f"CB{k} {b} 0 1e-8", f"E{k} {o} 0 {b} {o} 1e5"]
    return "\r\n".join(lines) + "\r\n"


# (file or generated text, sweep options)
BENCH = ROOT / "bench"
CASES = {
    "rc100": (BENCH / "rc100.net", ["--hz", "--from", "100", "--to", "1e7", "--node", "100"]),
    "ladder100": (BENCH / "ladder100.net", ["--hz", "--from", "0.0318309886", "--to", "0.795774715", "--node", "100"]),
    "ladder20": (BENCH / "ladder20.net", ["--node", "20"]),
    "bank97": (BENCH / "bank97.net", ["--hz", "--from", "100", "--to", "1e6", "--node", "195"]),
    "active20": (BENCH / "active20.net", ["--hz", "--from", "10", "--to", "1e5", "--node", "24"]),
    "dense100": (BENCH / "dense100.net", ["--node", "100"]),
    "butter5": (ROOT / "examples" / "butter5.net", ["--node", "3"]),
    "sallen_key": (ROOT / "examples" / "sallen_key.cir", ["--node", "out"]),
    "grid9": (rc_grid(9), ["--hz", "--from", "10", "--to", "1e8", "--node", "81"]),
    "biquads24": (biquads(24), ["--hz", "--from", "10", "--to", "1e6", "--node", "73"]),
}


def netlist(tmp_path, name):
    source, _ = CASES[name]
    if isinstance(source, pathlib.Path):
        return source
    path = tmp_path / f"{name}.net"
    path.write_bytes(source.encode())
    return path


def run(kirvan_bin, *args):
    return subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, timeout=120)


def without_node(options):
    """--csv then writes every node."""
    k = options.index("--node")
    return options[:k] + options[k + 2:]


def rows(text):
    table = list(csv.reader(io.StringIO(text)))
    return table[0], [[float(x) for x in row] for row in table[1:]]


@pytest.mark.parametrize("name", sorted(CASES))
def test_tables_identical_and_csv_within_1e_15(kirvan_bin, tmp_path, name):
    path = netlist(tmp_path, name)
    options = CASES[name][1] + ["--segments", "640"]
    out = {}
    for solver in ("classic", "sparse", "auto"):
        table = run(kirvan_bin, "--table", "-", "--solver", solver, *options, path)
        assert table.returncode == 0, table.stderr
        every = run(kirvan_bin, "--csv", "-", "--solver", solver, *without_node(options), path)
        assert every.returncode == 0, every.stderr
        out[solver] = (table.stdout, every.stdout.decode())
    assert out["sparse"][0] == out["classic"][0]
    assert out["auto"][0] == out["classic"][0]
    header, classic = rows(out["classic"][1])
    header_sparse, sparse = rows(out["sparse"][1])
    assert header_sparse == header and len(sparse) == len(classic) == 641
    worst = 0.0
    for a, b in zip(classic, sparse):
        assert a[0] == b[0]
        size = math.sqrt(sum(x * x for x in a[1:]))
        error = math.sqrt(sum((x - y) ** 2 for x, y in zip(a[1:], b[1:])))
        worst = max(worst, error / size if size else error)
    assert worst <= 1e-15


def test_the_sparse_engine_runs_where_it_pays(kirvan_bin, tmp_path):
    """On the ladder the sparse engine's values differ from the classic ones in their
    last bits (so it ran), and auto takes it; on the Butterworth ladder auto keeps the
    classic elimination, bit for bit."""
    path = netlist(tmp_path, "rc100")
    got = {s: run(kirvan_bin, "--csv", "-", "--solver", s, *CASES["rc100"][1], path).stdout for s in ("classic", "sparse", "auto")}
    assert got["sparse"] != got["classic"]
    assert got["auto"] == got["sparse"]
    small = netlist(tmp_path, "butter5")
    got = {s: run(kirvan_bin, "--csv", "-", "--solver", s, small).stdout for s in ("classic", "auto")}
    assert got["auto"] == got["classic"]


def test_measurements_take_the_engine_of_the_sweep(kirvan_bin, tmp_path):
    """--measure solves on the engine the sweep takes: on the 9 x 9 grid the sparse
    engine's measurements differ from the classic ones in their last digits only, and auto
    gives the sparse engine's."""
    path = netlist(tmp_path, "grid9")
    options = CASES["grid9"][1]
    got = {}
    for s in ("classic", "sparse", "auto"):
        r = run(kirvan_bin, "--measure", "-", "--solver", s, *options, path)
        assert r.returncode == 0, r.stderr
        got[s] = r.stdout.decode()
    assert got["sparse"] != got["classic"]
    assert got["auto"] == got["sparse"]
    values = {s: list(csv.reader(io.StringIO(text)))[1:] for s, text in got.items()}
    found = 0
    for a, b in zip(values["classic"], values["sparse"]):
        assert a[0] == b[0] and (a[1] == "") == (b[1] == "")
        if a[1]:
            found += 1
            assert math.isclose(float(a[1]), float(b[1]), rel_tol=1e-12, abs_tol=1e-15), a[0]
    assert found >= 3


def test_a_singular_point_is_reported_at_the_same_point(kirvan_bin, tmp_path):
    """A node on capacitors alone is singular at 0 Hz: a linear sweep from 0 stops there
    under either engine, with the same message and code; from 1 Hz on both solve."""
    lines = ["30", "V1 1 0 1", "C0 1 2 1e-6", "C1 2 0 1e-6"]
    lines += [f"R{k} {k} {k + 1} 1000" for k in range(2, 30)] + [f"C{k} {k + 1} 0 1e-9" for k in range(2, 30)]
    path = tmp_path / "floating.net"
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode())
    results = []
    for solver in ("classic", "sparse"):
        r = run(kirvan_bin, "--table", tmp_path / f"{solver}.ana", "--solver", solver, "--linear", "--hz",
                "--from", "0", "--to", "1e5", "--node", "30", path)
        results.append((r.returncode, r.stderr))
        assert not (tmp_path / f"{solver}.ana").exists()
    assert results[0] == results[1]
    assert results[0][0] == 1 and b"singular" in results[0][1]
    for solver in ("classic", "sparse"):
        r = run(kirvan_bin, "--table", "-", "--solver", solver, "--linear", "--hz", "--from", "1", "--to", "1e5",
                "--node", "30", path)
        assert r.returncode == 0, r.stderr


def test_a_wrong_solver_name_is_a_wrong_command_line(kirvan_bin):
    r = run(kirvan_bin, "--table", "-", "--solver", "dense", ROOT / "examples" / "butter5.net")
    assert r.returncode == 2
    assert b"--solver" in r.stderr
