"""Scripted runs against the interactive program: the same numbers, the same table, the
same picture; and every error road with its message and exit code."""
import pathlib
import re
import shutil
import subprocess

import pytest

from driver import accept_netlist, answer_start
from harness import Term

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "butter5.net"


def run(kirvan_bin, *args, cwd=None):
    return subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, cwd=cwd, timeout=60)


@pytest.fixture
def circuit_dir(tmp_path):
    shutil.copy(EXAMPLE, tmp_path / "butter5.net")
    return tmp_path


def answer(t, prompt, text):
    t.wait_for(prompt)
    t.send(text + "\r")


def open_menu(t, resolution="1", node="3", hertz="N"):
    """Accepts the netlist and answers the graph questions up to the first graph."""
    accept_netlist(t, "butter5.net")
    answer_start(t, wait=True, hertz=hertz, linear="N", resolution=resolution, node=node)


def wait_file(t, path):
    t.wait_until(lambda: path.exists() and path.stat().st_size > 0, timeout=20, what=str(path))


@pytest.mark.parametrize("hertz,flag", [("N", []), ("S", ["--hz"])])
def test_table_and_plot_match_the_interactive_table_and_graph(kirvan_bin, circuit_dir, snapshot_dir, hertz, flag):
    with Term([kirvan_bin, "butter5.net"], cwd=str(circuit_dir), snapshots=snapshot_dir) as t:
        open_menu(t, hertz=hertz)
        frame = snapshot_dir / "0001.png"
        wait_file(t, frame)  # the first full pass, waiting for a key
        t.key("esc")
        t.wait_for("- [T]erminar".replace("[", "").replace("]", ""))
        t.send("I")
        t.wait_for("Nome do arquivo:")
        t.send("\r")
        t.wait_for("Escrevendo arquivo")
        table = circuit_dir / "butter5.ana"
        wait_file(t, table)
        t.send("T")
        t.wait_for("Terminar?")
        t.send("\r")
        assert t.wait_exit() == 0
    scripted = run(kirvan_bin, "--table", "-", "--node", "3", *flag, circuit_dir / "butter5.net")
    assert scripted.returncode == 0, scripted.stderr
    assert scripted.stdout == table.read_bytes()
    picture = circuit_dir / "scripted.png"
    r = run(kirvan_bin, "--plot", picture, "--node", "3", *flag, circuit_dir / "butter5.net")
    assert r.returncode == 0, r.stderr
    assert picture.read_bytes() == frame.read_bytes()


def test_at_lists_what_command_a_lists(kirvan_bin, circuit_dir):
    with Term([kirvan_bin, "butter5.net"], cwd=str(circuit_dir)) as t:
        open_menu(t, resolution="16")
        t.wait_until(lambda: not t.find("Nó de saída"), timeout=10, what="the graph")
        t.key("esc")
        t.wait_for("Terminar")
        t.send("A")
        answer(t, "Real", "0.25")
        answer(t, "Imag", "-1.5")
        t.wait_for(re.compile(r"No:  3: .*j"))
        listed = [l for l in t.lines() if re.match(r"No:  \d: ", l)]
        t.send("T")
        t.wait_for("Terminar?")
        t.send("\r")
        assert t.wait_exit() == 0
    r = run(kirvan_bin, "--at", "0.25,-1.5", circuit_dir / "butter5.net")
    assert r.returncode == 0, r.stderr
    assert r.stdout.decode().splitlines() == listed


def test_csv_agrees_with_at_and_with_the_table(kirvan_bin, circuit_dir):
    r = run(kirvan_bin, "--csv", "-", "--at", "0,1", circuit_dir / "butter5.net")
    assert r.returncode == 0, r.stderr
    header, row = r.stdout.decode().splitlines()
    assert header == "sigma_rad_s,omega_rad_s,v1_re,v1_im,v2_re,v2_im,v3_re,v3_im"
    values = [float(x) for x in row.split(",")]
    at = run(kirvan_bin, "--at", "0,1", circuit_dir / "butter5.net").stdout.decode().splitlines()
    for k, line in enumerate(at):
        re_part, im_part = (float(x) for x in line.split(":", 2)[2].rstrip("j").split())
        assert abs(values[2 + 2 * k] - re_part) <= 5e-12
        assert abs(values[3 + 2 * k] - im_part) <= 5e-12
    # the sweep: one row per point, and the table's real parts of the output node
    sweep = run(kirvan_bin, "--csv", "-", "--segments", "64", circuit_dir / "butter5.net").stdout.decode().splitlines()
    assert sweep[0] == "w_rad_s,v1_re,v1_im,v2_re,v2_im,v3_re,v3_im"
    assert len(sweep) == 1 + 65
    table = run(kirvan_bin, "--table", "-", "--segments", "64", "--node", "2", circuit_dir / "butter5.net").stdout.decode()
    rows = [l.split() for l in table.splitlines()[3:] if l.strip()]
    assert len(rows) == 65
    for csv_row, table_row in zip(sweep[1:], rows):
        f, *v = (float(x) for x in csv_row.split(","))
        assert abs(f - float(table_row[0])) <= 5e-10
        assert abs(v[2] - float(table_row[3])) <= 5e-10 and abs(v[3] - float(table_row[4])) <= 5e-10


def write(tmp_path, name, text):
    p = tmp_path / name
    p.write_text(text)
    return p


@pytest.mark.parametrize("netlist,code,message", [
    ("2\nW1 1 0 1\n", 1, "Erro: Elemento desconhecido"),
    ("2\nV1 1 0 1\nV2 1 0 2\nR1 1 2 1\n", 1, "Erro: Circuito inválido"),
    ("2\nR1 1 0 1k\n", 106, "Formato numérico impróprio"),
    ("1\nR1 1 0 0\n", 200, "Divisäo por zero"),
    ("2\nR1 1 0 1\n", 1, "Erro: Sistema singular"),
])
def test_error_roads_give_their_message_and_code_and_no_output(kirvan_bin, tmp_path, netlist, code, message):
    net = write(tmp_path, "bad.net", netlist)
    out = tmp_path / "out.ana"
    r = run(kirvan_bin, "--table", out, "--node", "1", net)
    assert r.returncode == code, r
    assert message in r.stderr.decode()
    assert not out.exists()
    assert r.stdout == b""


# A current into an L and a C of 1 to ground: the node's admittance j(w - 1/w) is exactly
# zero at w = 1 (a singular system) and divides by zero at w = 0.  The sweep's points are
# solved on many threads at once; the run still ends at the first failing point in
# sweep order, as the graph's pass would.
@pytest.mark.parametrize("start,end,code,message", [
    ("0", "640", (200, 207), None),       # w = 0 first, then the singular w = 1
    ("1", "641", (1,), "Erro: Sistema singular"),  # the singular point first
    ("2", "642", (0,), None),             # neither: every point solves
])
def test_a_sweep_ends_at_its_first_failing_point(kirvan_bin, tmp_path, start, end, code, message):
    net = write(tmp_path, "tank.net", "1\nI1 0 1 1\nL1 1 0 1\nC1 1 0 1\n")
    r = run(kirvan_bin, "--table", "-", "--linear", "--from", start, "--to", end, "--segments", "640",
            "--node", "1", net)
    assert r.returncode in code, r
    if message:
        assert message in r.stderr.decode()
    if r.returncode == 0:
        assert r.stdout.count(b"\r\n") == 645
    else:
        assert r.stdout == b""


def test_an_output_folder_that_does_not_exist(kirvan_bin, tmp_path):
    out = tmp_path / "missing" / "out.png"
    r = run(kirvan_bin, "--plot", out, EXAMPLE)
    assert r.returncode == 1
    assert "missing/out.png" in r.stderr.decode() and "a pasta näo existe" in r.stderr.decode()
    assert not (tmp_path / "missing").exists()
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("args,fragment", [
    (["--table"], "falta o valor de --table"),
    (["--bogus", "x.net"], "opçäo desconhecida: --bogus"),
    (["--table", "-", "--from", "1k", "x.net"], "valor inválido para --from: 1k"),
    (["--table", "-"], "indique um arquivo .net"),
])
def test_command_line_mistakes_exit_2(kirvan_bin, args, fragment):
    r = run(kirvan_bin, *args)
    assert r.returncode == 2
    assert fragment in r.stderr.decode()


def test_help_and_version(kirvan_bin):
    h = run(kirvan_bin, "--help")
    assert h.returncode == 0 and "--table ARQ" in h.stdout.decode()
    v = run(kirvan_bin, "--version")
    assert v.stdout.decode() == "Kirvan - Versäo 3.1 de 23/03/2004 - Precisäo extendida - Modo real\n"
    # the one-letter forms say the same, and look for no netlist named "-h.net"
    for short, long in (("-h", h), ("-V", v)):
        r = run(kirvan_bin, short)
        assert (r.returncode, r.stdout, r.stderr) == (long.returncode, long.stdout, long.stderr), short
