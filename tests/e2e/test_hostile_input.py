"""Escape sequences that crashed the key decoder (libtermkey), typed into the real
program in a pseudo-terminal at each of its stages: it goes on, and the next key acts."""
import re
import shutil

import pytest

from driver import answer_start, settle
from test_menu import EXAMPLE

# Each crashed libtermkey 0.22 or made it read outside its tables; the last is what a
# kitty answer arriving inside a typed sequence leaves behind.
BAD = [b"\x1b[ C", b"\x1b[$A", b"\x1b[*A", b"\x1b[1/C", b"\x1b[1;5 H", b"\x9b C", b"\x1b\x1b[!Z",
       b"\x1b[?A", b"\x1b[u", b"\x1b[27;5~", b"\x1b[\x1b_Gi=31;OK\x1b\\-P"]


def type_bad(t):
    for seq in BAD:
        t.send(seq)
        t.pump(0.05)
    settle(t)
    assert t.child.isalive(), t.text()


@pytest.fixture
def started(term, kirvan_bin, tmp_path):
    shutil.copy(EXAMPLE, tmp_path / "butter5.net")
    t = term([kirvan_bin, "butter5.net"], cwd=str(tmp_path))
    t.wait_for("Arquivo com a descri")
    return t


def test_at_the_netlist_prompt(started):
    type_bad(started)
    started.send("\r")
    started.wait_for("Maximo de segmentos no grafico")


def test_at_a_number_question(started):
    started.send("\r")
    started.wait_for("Maximo de segmentos no grafico")
    type_bad(started)
    started.send("\r")
    started.wait_for("Freqüências em Hertz? (N)")


@pytest.mark.parametrize("cursor", [False, True])
def test_in_the_graph_and_the_menu(started, cursor):
    started.send("\r")
    started.wait_for("Maximo de segmentos no grafico")
    answer_start(started, node="3")
    started.wait_until(lambda: started.picture_cells() > 200, what="the graph")
    settle(started)
    if cursor:
        started.send(" ")
        settle(started)
    type_bad(started)
    started.key("esc")
    if cursor:
        settle(started)
        started.key("esc")
    started.wait_for(re.compile(r"^- Terminar\n#", re.M))
    type_bad(started)
    started.send("T")
    started.wait_for("Terminar? (S)")
    started.send("S")
    assert started.wait_exit() == 0


@pytest.mark.parametrize("seed", range(8))
def test_random_bytes_at_the_menu_never_crash_it(started, seed):
    # Random bytes are random keys too: whatever they do (they may well end the
    # program), it ends on one of its own roads, never by a signal.
    import random
    rng = random.Random(seed)
    started.send("\r")
    started.wait_for("Maximo de segmentos no grafico")
    started.send("\r" * 8 + "3\r")
    started.wait_until(lambda: started.picture_cells() > 200, what="the graph")
    started.key("esc")
    started.wait_for(re.compile(r"^- Terminar\n#", re.M))
    data = bytes(rng.choice(b"\x1b[;?$ -/0123456789ACDHPRSZu~M\x9b") if rng.random() < 0.7
                 else rng.randrange(256) for _ in range(3000))
    for i in range(0, len(data), 64):
        if not started.child.isalive():
            break
        try:
            started.send(data[i:i + 64])
        except OSError:
            break
        started.pump(0.01)
    if started.child.isalive():
        started.send(b"\x03")             # Ctrl-C: the break
    status = started.wait_exit(timeout=30)
    assert status in (0, 1, 106, 200, 202, 203, 205, 207, 255), status  # 139 would be SIGSEGV
