"""Signals and resizing while the real program shows its graph or its cursor: the
terminal is always given back as it was, and a resumed or resized graph is drawn again."""
import os
import pathlib
import shutil
import signal
import subprocess

import pytest

from driver import accept_netlist, answer_start, settle

ROOT = pathlib.Path(__file__).resolve().parents[2]


def to_graph(t):
    """The first graph of node 3, its pass run to its end: a picture taken earlier (as a
    slow sanitizer build shows it) is not the one a redraw makes."""
    accept_netlist(t, "butter5.net")
    answer_start(t, node="3")
    t.wait_until(lambda: t.picture_cells() > 200, what="the graph")
    settle(t)


def kirvan_pid(t):
    out = subprocess.check_output(["pgrep", "-f", "-P", str(t.child.pid), "kirvan"])
    return int(out.split()[0])


@pytest.fixture
def circuit_dir(tmp_path):
    shutil.copy(ROOT / "examples" / "butter5.net", tmp_path)
    return tmp_path


@pytest.mark.parametrize("cursor", [False, True])
# SIGUSR1 and the rest below have no purpose in the program, but their default ends
# it as well: the same road.  SIGXCPU is what ulimit -t sends.
@pytest.mark.parametrize("sig,status", [(signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGINT, 255),
                                        (signal.SIGUSR1, 138), (signal.SIGUSR2, 140), (signal.SIGALRM, 142),
                                        (signal.SIGXCPU, 152), (signal.SIGPIPE, 141), (signal.SIGRTMIN, 162)])
def test_ending_signals_in_graphics_and_cursor_mode_restore_the_terminal(term, kirvan_bin, circuit_dir, sig, status,
                                                                         cursor):
    before, after = circuit_dir / "before", circuit_dir / "after"
    script = f'stty -g > {before}; "$@"; echo "saiu com $?"; stty -g > {after}; sleep 5'
    t = term(["/bin/sh", "-c", script, "sh", kirvan_bin, "butter5.net"], cwd=str(circuit_dir))
    to_graph(t)
    if cursor:
        t.send(" ")
        t.key("right", times=3)
    os.kill(kirvan_pid(t), sig)
    t.wait_for(f"saiu com {status}")
    t.wait_until(lambda: after.exists() and after.read_text().strip() != "", what="stty -g")
    assert after.read_text() == before.read_text()
    assert not t.screen.alternate
    assert not t.screen.cursor.hidden
    assert t.picture_cells() == 0      # no picture left behind on the normal screen


def test_suspended_graph_is_drawn_again_on_resume(term, kirvan_bin, circuit_dir):
    t = term(["/bin/bash", "--norc", "--noprofile", "-i"],
             env={"PS1": "P>", "HISTFILE": "/dev/null"}, cwd=str(circuit_dir))
    t.wait_for("P>")
    t.send("stty -g > before\r")
    t.send(f"{kirvan_bin} butter5.net\r")
    to_graph(t)
    picture = t.lines()
    t.send("\x1a")                      # Ctrl-Z in graphics mode
    t.wait_for("Stopped")
    assert not t.screen.alternate
    t.send("stty -g > after; cmp before after && echo MODOS IGUAIS\r")
    t.wait_for("MODOS IGUAIS")
    t.send("fg\r")
    t.wait_until(lambda: t.screen.alternate and t.lines() == picture, what="the same graph again")
    t.key("esc")                        # and it still takes keys
    t.wait_for("Terminar")


def test_a_graph_made_too_small_is_told_so_and_comes_back(term, kirvan_bin, circuit_dir):
    t = term([kirvan_bin, "butter5.net"], cwd=str(circuit_dir))
    to_graph(t)
    picture = t.lines()
    t.resize(60, 20)
    t.wait_for("Terminal pequeno demais")
    t.resize(80, 25)
    t.wait_until(lambda: t.lines() == picture, what="the graph again")
    t.send(" ")                         # the cursor mode still works
    t.key("esc")
    t.key("esc")
    t.wait_for("Terminar")
