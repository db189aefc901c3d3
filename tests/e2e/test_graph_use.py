"""The graph screen as a user meets it: frames sent per key, a narrow axis far from zero,
the dotted phase at resolution 1, the cursor's read-out box with large values and the
cursor when no point has been drawn yet.  Pictures are read from the PNG frames that
KIRVAN_SNAPSHOTS writes at every key wait."""
import time

import pytest

from driver import MENU_PROMPT, accept_netlist, graph_key, settle, start_keys, terminate, to_graph
from png_frames import Frame

CURVE, GRID, ACCENT = 15, 7, 14


def rc_netlist(current="1"):
    """A current source into R || C: V = I / (1 + jw), one node."""
    return f"1\nI1 0 1 {current}\nR1 1 0 1\nC1 1 0 1\n"


def frame(folder, n, timeout=5.0):
    """Snapshot n (1-based), once it is written whole."""
    path = folder / f"{n:04d}.png"
    deadline = time.monotonic() + timeout
    while True:
        try:
            return Frame(path)
        except Exception:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def frames_in(folder):
    return len(list(folder.glob("*.png")))


def graph_of(term, kirvan_bin, tmp_path, netlist, snapshots=None, graphics="unicode", **answers):
    """Starts the program on netlist, answers the start questions as named and waits for
    the graph."""
    (tmp_path / "c.net").write_text(netlist)
    t = term([kirvan_bin, "c.net"], cwd=str(tmp_path), snapshots=snapshots, graphics=graphics)
    accept_netlist(t, "c.net")
    to_graph(t, **answers)
    return t


def plot_box(f):
    """The plot's frame (left, bottom) in screen pixels: the right edge runs down
    column 639 from row 0, and the top edge along row 0 from the left edge."""
    bottom = 0
    while bottom + 1 < f.height and f.at(f.width - 1, bottom + 1) == CURVE:
        bottom += 1
    left = f.width - 1
    while left > 0 and all(f.at(left - 1, y) == CURVE for y in (0, bottom)):
        left -= 1
    return left, bottom


def leave(t):
    graph_key(t, "leave")
    t.wait_for(MENU_PROMPT)
    terminate(t)


@pytest.mark.parametrize("graphics", ["unicode", "sixel"])
def test_every_graph_key_sends_one_frame(term, kirvan_bin, tmp_path, graphics):
    # A frame that came at the first drawing after a key wait showed the cleared screen:
    # black, then the picture.  Each key now gives one frame, the whole picture (in a
    # sixel terminal, one image).
    t = graph_of(term, kirvan_bin, tmp_path, rc_netlist(), graphics=graphics, segments="64", node="1")
    keys = ["A", "R", "G", "G", "F", "F", "X", "+", "-", "right", "left", "up", "down",
            " ", "right", "right", "left", " ", "Z"]
    for k in keys:
        before = t.raw.count(b"\x1b[?2026h")
        images = sum(kind == "P" for kind, _ in t.strings)
        t.key(k) if len(k) > 1 else t.send(k)
        settle(t)
        assert t.raw.count(b"\x1b[?2026h") - before == 1, f"frames after {k!r}"
        if graphics == "sixel":
            assert sum(kind == "P" for kind, _ in t.strings) - images == 1, f"images after {k!r}"
    leave(t)


def test_narrow_logarithmic_axis_far_from_zero_is_drawn(term, kirvan_bin, tmp_path, snapshot_dir):
    # f / step is 2.2e9 here: the decade test once stopped the program with error 207.
    t = graph_of(term, kirvan_bin, tmp_path, rc_netlist(), snapshot_dir, start="2.2e9", end="2200000001", node="1")
    assert frames_in(snapshot_dir) == 1
    for n in range(5):
        t.send("A")
        settle(t, 0.1)
    assert t.child.isalive()
    assert frames_in(snapshot_dir) == 6
    left, bottom = plot_box(frame(snapshot_dir, 6))
    assert left > 0 and bottom > 400
    leave(t)


def test_dotted_phase_stays_dotted_at_resolution_1(term, kirvan_bin, tmp_path, snapshot_dir):
    # The gain lies far above the axis, so the plot holds the phase curve alone; the grid
    # is switched off with G.  Its two-on, two-off pattern lights about half the columns
    # it crosses; restarted at every 2-pixel segment it lit them all.
    t = graph_of(term, kirvan_bin, tmp_path, rc_netlist(), snapshot_dir, resolution="1", max_gain="-100",
                 min_gain="-200", node="1")
    t.send("G")
    settle(t)
    f = frame(snapshot_dir, 2)
    left, bottom = plot_box(f)
    columns = range(left + 1, f.width - 1)
    lit = [x for x in columns if any(f.at(x, y) == CURVE for y in range(1, bottom - 1))]
    share = len(lit) / len(columns)
    assert 0.4 < share < 0.6, share
    # the gaps are two columns wide, as the pattern's
    gaps = [b - a for a, b in zip(lit, lit[1:]) if b - a > 1]
    assert gaps and all(g <= 3 for g in gaps), gaps
    leave(t)


def test_readout_box_with_values_of_a_million_leaves_no_stale_digits(term, kirvan_bin, tmp_path, snapshot_dir):
    # Re and Im of about 1e6 need 15 characters and more, wider than the classic box.
    # Three steps right and three back come to the first point again: the picture must
    # be the one first shown there, with no digits of the other points left over.
    t = graph_of(term, kirvan_bin, tmp_path, rc_netlist("1e6"), snapshot_dir, node="1")
    t.send("G")                           # no grid: its decade line is in the accent colour
    settle(t)
    t.send(" ")
    settle(t)
    first = frame(snapshot_dir, 3)
    for k in ["right"] * 3 + ["left"] * 3:
        t.key(k)
        settle(t, 0.1)
    back = frame(snapshot_dir, 9)
    assert back.rows == first.rows
    # every read-out text lies inside the box's frame
    moved = frame(snapshot_dir, 6)
    left, bottom = plot_box(moved)
    top = bottom - 57
    near = range(left, left + 400)
    texts = [x for y in range(top, top + 53) for x in near if moved.at(x, y) == ACCENT]
    edges = [x for x in near if all(moved.at(x, y) == CURVE for y in (top + 1, top + 26, top + 51))]
    assert texts and edges and max(texts) < max(edges), (max(texts), edges)
    t.send(" ")
    settle(t)
    leave(t)


def test_cursor_without_a_drawn_point_says_so(term, kirvan_bin, tmp_path, snapshot_dir):
    # The space comes with the answers, so it waits before the first point of the first
    # pass: nothing has been drawn when the cursor mode starts.
    (tmp_path / "c.net").write_text(rc_netlist())
    t = term([kirvan_bin, "c.net"], cwd=str(tmp_path), snapshots=snapshot_dir)
    accept_netlist(t, "c.net")
    t.send(start_keys(node="1") + " ")
    settle(t)
    assert frames_in(snapshot_dir) == 2   # the cut-short pass, then the cursor mode waits
    cut, said = frame(snapshot_dir, 1), frame(snapshot_dir, 2)
    left, bottom = plot_box(said)
    top = bottom - 57

    def words(f):
        return [(x, y) for y in range(top, top + 53) for x in range(left, left + 150) if f.at(x, y) == ACCENT]
    assert not words(cut) and len(words(said)) > 100, "the box says that no point is drawn"
    t.key("right")                        # nothing to walk along; the mode goes on
    settle(t)
    assert frames_in(snapshot_dir) == 3 and frame(snapshot_dir, 3).rows == said.rows
    t.send(" ")                           # leaves the cursor mode; the pass draws the curves
    settle(t)
    drawn = frame(snapshot_dir, 4)
    assert sum(row.count(CURVE) for row in drawn.rows) > sum(row.count(CURVE) for row in cut.rows) + 500
    leave(t)
