"""The interactive program on SPICE decks beyond the classic capacity: a 1000-section RC
ladder and a 30 x 30 RC grid are read, listed page by page, drawn, and every menu
command but the pole search (its size limits are its own) runs on them and comes back
to the menu (on the grid, those that solve the whole circuit); command A's node
voltages are the ladder's exact ones."""
import re
import time
from decimal import Decimal as D

import pytest

from driver import MENU_PROMPT, answer_start, settle
from test_large_decks import exact_ladder, grid_deck, ladder_deck

BRAILLE = re.compile("[\u2801-\u28ff]")
PAUSE = "Mais... (Esc: o resto sem pausas)"  # a deck's listings; a native netlist's say "Mais..."


def last_line(t):
    return t.text().rstrip("\n").split("\n")[-1].rstrip()


def at_menu(t):
    lines = t.text().rstrip("\n").split("\n")
    return len(lines) >= 2 and lines[-1].rstrip() == "#" and lines[-2].startswith("- ")


def walk(t, until, limit=120, seen=None):
    """Enter at every pause and at every question (its default kept), Esc on a graph,
    until until() holds once the program is quiet; the screen after each piece of output
    goes to seen."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        before = len(t.raw)
        t.pump(0.05)
        if last_line(t) == PAUSE:
            if seen is not None:
                seen.append(t.text())
            t.send("\r")
            continue
        if len(t.raw) != before:
            if seen is not None:
                seen.append(t.text())
            continue
        t.pump(0.2)
        if len(t.raw) != before:
            continue
        if until():
            if seen is not None:
                seen.append(t.text())
            return
        if not t.text().strip():
            continue  # a screen cleared for a graph whose points are still being solved
        if BRAILLE.search(t.text()):
            t.key("esc")
        else:
            t.send("\r")
    raise AssertionError("never came back:\n" + t.text())


def command(t, keys, limit=120, seen=None):
    t.send(keys)
    t.pump(0.3)
    walk(t, lambda: at_menu(t), limit, seen)


def open_deck(term, kirvan_bin, tmp_path, name, deck, variables, node, skip=False):
    """The deck read, its listing paged through (or, with skip, Esc at its first pause:
    the rest without pausing), the start questions answered and the graph drawn; then
    the menu."""
    (tmp_path / name).write_text(deck)
    t = term([kirvan_bin, name], cwd=str(tmp_path))
    t.wait_for("ou ?: " + name)
    t.send("\r")
    if skip:
        t.wait_until(lambda: last_line(t) == PAUSE, what="the first pause")
        t.key("esc")
        t.wait_until(lambda: last_line(t).startswith("Maximo de segmentos"), timeout=20, what="the segment question")
    walk(t, lambda: last_line(t).startswith("Maximo de segmentos no grafico (64-640):"))
    assert t.find(f"Número de variáveis independentes: {variables}"), t.text()
    answer_start(t)
    # The first pass draws once its points are solved (slowly under the sanitizers).
    t.wait_until(lambda: BRAILLE.search(t.text()), timeout=120, what="the graph")
    settle(t, limit=120)
    assert t.find(f"No: {node}"), t.text()  # the deck's .print node, on the graph
    t.key("esc")
    t.wait_for(MENU_PROMPT)
    return t


def node_voltages(pages):
    """Command A's lines "No: k name: re imj" over its pages, by node number."""
    found = {}
    for page in pages:
        for m in re.finditer(r"^No: +(\d+) \S+: +(-?[\d.]+) +(-?[\d.]+)j$", page, re.M):
            found[int(m.group(1))] = (D(m.group(2)), D(m.group(3)))
    return found


# Every command of the menu screen but Z, the keys after its letter where Enter alone
# would not end it: M and P browse the elements one at a time until Esc; J runs with a
# tolerance on the resistors.  W is the grid's: the ladder's noise integral halves its
# steps some thousands of times (seconds here, minutes under the sanitizers on two
# processors).
COMMANDS = ["H", "V", "M\r\r\x1b", "P\r\r\x1b", "O", "N", "X", "G", "S", "C", "I", "B", "D", "J", "X"]


def test_a_thousand_section_ladder_deck_works_at_every_command(term, kirvan_bin, tmp_path):
    t = open_deck(term, kirvan_bin, tmp_path, "ladder.cir", ladder_deck(1000, ".ac dec 10 1 1meg"), 1001, 1001)
    pages = []
    command(t, "A0\r1\r", seen=pages)  # 1 Hz
    volts = node_voltages(pages)
    assert sorted(volts) == list(range(1, 1002))
    exact = exact_ladder(D(1), 1000)
    for k, (re_, im) in volts.items():
        assert abs(re_ - exact[k - 1][0]) <= D("6e-12") and abs(im - exact[k - 1][1]) <= D("6e-12"), k
    for keys in COMMANDS:
        command(t, keys)
    # J with a tolerance: the envelope of a few runs, drawn, then the menu again.
    t.send("J")
    t.wait_for("Tolerâncias %")
    t.send("R=1\r")
    walk(t, lambda: at_menu(t))
    # A change of node on the graph solves nothing new and draws the next node.
    t.send("G")
    t.wait_until(lambda: BRAILLE.search(t.text()), timeout=120, what="the graph")
    settle(t, limit=120)
    t.send(">")
    settle(t, limit=120)
    assert BRAILLE.search(t.text())
    t.key("esc")
    t.wait_for(MENU_PROMPT)
    t.send("T")
    t.wait_for("Terminar? (S)")
    t.send("\r")
    assert t.wait_exit(timeout=10) == 0


def test_a_30_by_30_grid_deck_opens_draws_and_solves(term, kirvan_bin, tmp_path):
    t = open_deck(term, kirvan_bin, tmp_path, "grid.cir", grid_deck(30), 900, 900, skip=True)
    # Esc at the first pause of a long listing: the rest at once, then the menu.
    t.send("A0\r1000\r")
    t.wait_until(lambda: last_line(t) == PAUSE, what="the first pause")
    t.key("esc")
    t.wait_until(lambda: last_line(t) == "#", timeout=20, what="the menu's prompt")
    assert t.find("No: 900 g29_29:"), t.text()  # the last node, shown without a pause
    assert PAUSE not in t.text()
    # What solves the whole circuit (the dialogues and long listings are the ladder's).
    for keys in ["I", "B", "W", "G"]:
        command(t, keys)
    t.send("T")
    t.wait_for("Terminar? (S)")
    t.send("\r")
    assert t.wait_exit(timeout=10) == 0
