"""Long work shows progress and can be stopped: the Monte Carlo analysis and the pole
search count on the screen, Esc and Ctrl-C stop them and the menu comes back with
everything as before; a scripted run counts on standard error only when that is a
terminal, and Ctrl-C still ends it leaving no file behind."""
import pathlib
import re
import shutil
import subprocess
import time

import pytest

from driver import to_menu

ROOT = pathlib.Path(__file__).resolve().parents[2]
LADDER = ROOT / "bench" / "ladder100.net"
STOPPED = "* Cálculo interrompido: nada mudou"


def through_listing(t):
    """Enter at the netlist prompt, then every page of the listing."""
    t.wait_for("ou ?: ")
    t.send("\r")
    while not re.search(r"Maximo de segmentos no grafico \(64-\d+\): \d+$", t.text(), re.M):
        shown = [l for l in t.lines() if l]
        if shown and shown[-1] == "Mais...":
            before = len(t.raw)
            t.send("\r")
            t.wait_until(lambda: len(t.raw) > before, timeout=10, what="the next page")
        t.pump(0.05)


@pytest.fixture
def ladder_menu(term, kirvan_bin, tmp_path):
    shutil.copy(LADDER, tmp_path / LADDER.name)
    t = term([kirvan_bin, LADDER.name], cwd=str(tmp_path))
    through_listing(t)
    to_menu(t, node="100")
    return t


def start_monte_carlo(t, runs):
    t.send("J")
    t.wait_for("vazio apaga):")
    t.send("R=1,C=5\r")
    t.wait_for("tolerância)? (N)")
    t.send("\r")
    t.wait_for("Número de rodadas (1-100000): 100")
    t.send(f"{runs}\r")
    t.wait_for("Semente: 1")
    t.send("\r")
    t.wait_for(re.compile(rf"^Calculando\.\.\. \d+ de {runs} rodadas; Esc interrompe", re.M), timeout=10)


def assert_state_as_before(t):
    """The J questions offer what they offered before the stopped run."""
    t.send("J")
    t.wait_until(lambda: t.lines()[t.cursor()[1] - 1].startswith("Tolerâncias %"), what="the question")
    t.pump(0.2)
    assert t.lines()[t.cursor()[1] - 1].endswith("vazio apaga):"), t.text()  # no tolerances kept
    t.send("R=1\r")
    t.wait_for("tolerância)? (N)")
    t.send("\r")
    t.wait_for("Número de rodadas (1-100000): 100")  # not the 10000 of the stopped run


@pytest.mark.parametrize("key", ["esc", "ctrl-c"])
def test_a_key_stops_ten_thousand_runs_at_once_and_nothing_changes(ladder_menu, key, sanitized):
    t = ladder_menu
    start_monte_carlo(t, 10000)
    t.pump(0.3)
    counted = re.search(r"Calculando\.\.\. (\d+) de 10000", t.text())
    assert counted and int(counted.group(1)) < 10000, t.text()
    started = time.monotonic()
    t.key(key)
    t.wait_for(re.compile(re.escape(STOPPED) + r"\n#$", re.M), timeout=5)
    # The limit and the harness's own polling; a sanitized build runs a point many times
    # slower, yet still stops long before the runs would end.
    assert time.monotonic() - started < (3 if sanitized else 0.3 + 0.2)
    assert t.child.isalive()  # Ctrl-C stopped the work, not the program
    assert t.find(re.compile(r"^Calculando\.\.\.$"))  # the count is gone from its line
    assert_state_as_before(t)
    t.key("ctrl-c")  # at a question, the break as always
    assert t.wait_exit() == 255


def test_keys_typed_during_the_work_are_kept_for_after_it(ladder_menu):
    t = ladder_menu
    start_monte_carlo(t, 300)
    t.send("G")  # the graph, once the envelope is there
    t.wait_until(lambda: b"Envelope de 300 rodadas" in t.raw or t.picture_cells() > 200, timeout=120,
                 what="the end of the work")
    assert not t.find("Cálculo interrompido")
    t.wait_until(lambda: t.picture_cells() > 200, timeout=10, what="the graph")


def test_the_pole_search_counts_and_leaves_the_listing_where_it_was(term, kirvan_bin, tmp_path):
    shutil.copy(ROOT / "examples" / "butter5.net", tmp_path / "butter5.net")
    t = term([kirvan_bin, "butter5.net"], cwd=str(tmp_path))
    t.wait_for("ou ?: ")
    t.send("\r")
    to_menu(t, node="3")
    t.send("Z")
    _, row = t.wait_for("Pólos do circuito")
    t.wait_for("Mapa do plano s? (N)")
    assert t.line(row - 1) == "#"  # the transient count's line gave way to the listing
    assert b"Calculando..." in t.raw  # shown before the search, then cleared
    t.send("\r")
    t.wait_for(re.compile(r"\(N\) N\n#"))


def scripted_monte_carlo(tmp_path, runs, out="mc.csv"):
    shutil.copy(LADDER, tmp_path / LADDER.name)
    return ["--csv", out, "--monte-carlo", str(runs), "--tolerance", "R=1", "--node", "100", "--segments", "640",
            LADDER.name]


def test_scripted_progress_on_a_terminal_and_none_in_a_pipe(term, kirvan_bin, tmp_path):
    args = scripted_monte_carlo(tmp_path, 600)
    piped = subprocess.run([kirvan_bin, *args], cwd=tmp_path, capture_output=True, timeout=300)
    assert piped.returncode == 0 and piped.stderr == b"", piped.stderr
    piped_csv = (tmp_path / "mc.csv").read_bytes()
    (tmp_path / "mc.csv").unlink()
    t = term([kirvan_bin, *args], cwd=str(tmp_path))
    t.wait_until(lambda: b"kirvan: calculando... " in t.raw, timeout=60, what="the progress line")
    assert re.search(rb"kirvan: calculando\.\.\. \d+ de 600 rodadas", t.raw)
    assert t.wait_exit(timeout=300) == 0
    assert not t.text().strip(), t.text()  # the line is erased at the end
    assert (tmp_path / "mc.csv").read_bytes() == piped_csv


def test_ctrl_c_ends_a_scripted_run_without_a_file(term, kirvan_bin, tmp_path):
    args = scripted_monte_carlo(tmp_path, 100000)
    t = term([kirvan_bin, *args], cwd=str(tmp_path))
    t.wait_until(lambda: b"kirvan: calculando... " in t.raw, timeout=60, what="the progress line")
    t.key("ctrl-c")
    t.wait_exit(timeout=10)
    assert sorted(p.name for p in tmp_path.iterdir()) == [LADDER.name]


DENSE = ROOT / "bench" / "dense100.net"


@pytest.mark.parametrize("key", ["esc", "ctrl-c"])
def test_a_key_stops_the_measurements_and_their_level_stays_as_before(term, kirvan_bin, tmp_path, key, sanitized):
    # The dense circuit's poles and zeros take seconds: B counts its solves meanwhile.
    shutil.copy(DENSE, tmp_path / DENSE.name)
    t = term([kirvan_bin, DENSE.name], cwd=str(tmp_path))
    through_listing(t)
    to_menu(t, node="2")
    t.send("B")
    t.wait_for("Nível abaixo do pico (dB): 3")
    t.send("I\r")  # from the gain at the start, and then 10 dB: neither is to stay
    t.wait_for("Nível abaixo do ganho inicial (dB)")
    t.send("10\r")
    t.wait_for(re.compile(r"^Calculando\.\.\. \d+ soluç.es do circuito; Esc interrompe", re.M), timeout=10)
    started = time.monotonic()
    t.key(key)
    t.wait_for(re.compile(re.escape(STOPPED) + r"\n#$", re.M), timeout=10)
    assert time.monotonic() - started < (3 if sanitized else 0.3 + 0.2)
    assert t.child.isalive()
    assert not t.find("Medidas do nó")
    t.send("B")  # the question as before the stopped B
    t.wait_until(lambda: t.lines()[t.cursor()[1] - 1].startswith("Nível abaixo"), what="the question")
    t.pump(0.2)
    assert t.lines()[t.cursor()[1] - 1].rstrip() == "Nível abaixo do pico (dB): 3", t.text()
    t.send("\r")  # and measured whole this time
    t.wait_for("Ganho no entalhe", timeout=120)
    t.wait_for(re.compile(r"\n#$"))


def test_the_cursors_jump_key_counts_in_its_box_and_esc_leaves_the_cursor_where_it_stood(term, kirvan_bin, tmp_path):
    from driver import graph_key, to_graph
    shutil.copy(DENSE, tmp_path / DENSE.name)
    t = term([kirvan_bin, DENSE.name], cwd=str(tmp_path))
    through_listing(t)
    to_graph(t, node="2")
    graph_key(t, "cursor")
    t.wait_for("dense100 - no 2")
    t.pump(0.3)
    before = t.text()
    t.send("B")
    t.wait_for(re.compile(r"│Calculando\.\.\. *│[^\n]*\n[^\n]*│\d+ *│"), timeout=10)  # and the count below it
    t.key("esc")
    t.wait_until(lambda: "Calculando" not in t.text(), timeout=5, what="the point's box again")
    t.pump(0.3)
    assert t.text() == before  # the box and the cursor as they were
    graph_key(t, "leave")  # the next Esc leaves the cursor, then the graph
    graph_key(t, "leave")
    t.wait_for("#")
