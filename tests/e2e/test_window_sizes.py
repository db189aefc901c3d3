"""A window of any size on the screens that fill it: the text presenter's grid stays
within its bound (640 x 240 cells), the program lives on, and back at 80 x 25 it goes on
as before.  The huge frames are read past the emulator, which is kept at 80 x 25."""
import os
import re
import select
import time

import pytest

from driver import settle
from test_menu import kterm, start, to_graph, to_menu  # noqa: F401  (kterm is a fixture)

SALLEN_KEY = "4\r\nV1 1 0 1\r\nR1 1 2 10e3\r\nR2 2 3 22e3\r\nC1 2 4 10e-9\r\nC2 3 0 1e-9\r\nO1 4 3 4\r\n"
SIZES = [(65535, 65535), (10000, 10000), (80, 65535)]


def graph(t):
    to_graph(t, node="4")


def plane(t):
    to_menu(t, node="4")
    t.send("Z")
    t.wait_for("Mapa do plano s? (N)")
    t.send("S")
    t.wait_for("Pólo 1:")
    settle(t)


def menu(t):
    to_menu(t, node="4")


def frame_at(t, columns, rows, quiet=0.5, limit=20.0):
    """The bytes the program writes after the window becomes columns x rows, until it
    has been quiet for a while; the emulator does not see them."""
    t.child.setwinsize(rows, columns)
    out = bytearray()
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([t.child.child_fd], [], [], quiet)
        if not ready:
            break
        data = os.read(t.child.child_fd, 1 << 20)
        if not data:
            break
        out += data
    return bytes(out)


@pytest.mark.parametrize("screen", [graph, plane, menu], ids=["graph", "s-plane map", "menu"])
@pytest.mark.parametrize("columns,rows", SIZES)
def test_a_huge_window_is_served_within_the_bound(kterm, tmp_path, screen, columns, rows):
    t = start(kterm, tmp_path, SALLEN_KEY)
    screen(t)
    shown = t.text()
    frame = frame_at(t, columns, rows)
    assert t.child.isalive(), frame[-300:]
    assert len(frame) < 4 << 20
    if screen is not menu:  # the text screen stays 80 x 25, written by cursor moves
        # The frame: at most 240 lines of at most 640 cells.
        lines = frame.split(b"\r\n")
        assert len(lines) <= 240, len(lines)
        visible = re.sub(rb"\x1b\[[0-9;?]*[a-zA-Z]", b"", max(lines, key=len)).decode("utf-8", "replace")
        assert len(visible.rstrip("\r")) <= 640
    # Back to 80 x 25 the screen is whole again and the keys work.
    t.resize(80, 25)
    settle(t)
    assert t.text() == shown
    if screen is not menu:
        t.key("esc")
        t.wait_for(re.compile(r"^#", re.M))
    t.send("T\r")
    assert t.wait_exit() == 0
