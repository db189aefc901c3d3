"""The console in a real pseudo-terminal, driven through console_probe."""
import os
import pathlib
import re
import signal
import subprocess

import pytest

from harness import KEYS

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def probe(kirvan_bin):
    path = pathlib.Path(kirvan_bin).parent / "console_probe"
    if not path.exists():
        pytest.fail(f"probe not built: {path}")
    return str(path)


def test_colours_intensity_and_box_characters(term, probe):
    t = term([probe, "screen"])
    t.wait_for("tecle algo")
    assert t.line(1) == "AMARELO cinza BRILHO normal"
    assert t.colour(1, 1) == "brightyellow"   # colour 14
    assert t.colour(9, 1) == "white"          # colour 7, the normal grey
    assert t.colour(15, 1) == "brightwhite"   # 7 with the intensity bit
    assert t.colour(22, 1) == "white"         # intensity cleared again
    assert t.cell(1, 1).bg == "black"
    assert t.lines()[1:4] == ["╔══╗", "║ç♥║", "╚══╝"]


def test_cursor_position_is_read_back_and_shown(term, probe):
    t = term([probe, "screen"])
    t.wait_for("tecle algo")
    assert t.find("aqui") == (30, 10)
    assert "cursor em 34,10" in t.text()
    assert "ainda na linha 12" in t.text()     # a move off the screen was ignored
    assert t.cursor() == (1, 15)               # the terminal's cursor is the model's


def test_writes_wrap_at_column_80_and_scroll_at_row_25(term, probe):
    t = term([probe, "wrap"])
    t.wait_for("fim 25")
    # 79 + 2 characters end in column 2 of row 2; the report on row 3, lines 3..30 on
    # rows 4..31 and the last line on row 32: 7 rows scrolled away.
    assert t.line(25) == "fim 25 (col 2 lin 2)"
    assert t.line(24) == "linha 30"
    assert t.line(1) == "linha 7"
    t.send("x")
    assert t.wait_exit() == 0


def keys_seen(t, count):
    t.wait_for(f"#{count} ")
    found = {}
    for line in t.lines():
        m = re.match(r"#(\d+) (.*)$", line)
        if m:
            found[int(m.group(1))] = m.group(2)
    return [found.get(i) for i in range(1, count + 1)]


def test_extended_keys_arrive_as_zero_and_scan_code(term, probe):
    t = term([probe, "keys"])
    t.wait_for("teclas:")
    names = ["up", "down", "left", "right", "home", "end", "insert", "delete",
             "pageup", "pagedown", "ctrl-left", "ctrl-right"]
    for name in names:
        t.key(name)
    got = keys_seen(t, len(names))
    assert got == ["0 72", "0 80", "0 75", "0 77", "0 71", "0 79", "0 82", "0 83",
                   "0 73", "0 81", "0 115", "0 116"]


def test_application_mode_cursor_keys_decode_the_same(term, probe):
    t = term([probe, "keys"])
    t.wait_for("teclas:")
    for seq in ["\x1bOA", "\x1bOD", "\x1bOH", "\x1bOF"]:
        t.send(seq)
    assert keys_seen(t, 4) == ["0 72", "0 75", "0 71", "0 79"]


def test_characters_enter_tab_and_backspace(term, probe):
    t = term([probe, "keys"])
    t.wait_for("teclas:")
    t.send("ç")
    t.send("A")
    t.key("enter")
    t.key("tab")
    t.key("backspace")   # DEL
    t.key("ctrl-h")      # ^H
    t.send("€")          # no CP437 form: ignored
    t.send("é")
    assert keys_seen(t, 7) == ["135", "65", "13", "9", "8", "8", "130"]


def test_lone_escape_arrives_promptly(term, probe):
    t = term([probe, "keys"])
    t.wait_for("teclas:")
    t.key("esc")
    # Nothing follows the Esc: it must arrive on its own, not wait for a next byte.
    t.wait_for("#1 27")
    t.send("\x1bx")  # Esc then x at once: Alt+x, given as the two keys typed
    assert keys_seen(t, 3) == ["27", "27", "120"]


def test_keys_typed_before_the_program_starts_arrive_as_typed(term, probe):
    # The keys reach the terminal while a shell still holds it in its own modes, where
    # Enter becomes a line feed: the program must still read Enter, not Ctrl-J.
    t = term(["/bin/sh", "-c", 'sleep 1; exec "$@"', "sh", probe, "keys"])
    t.send("a\rb")
    t.wait_for("teclas:")
    assert keys_seen(t, 3) == ["97", "13", "98"]
    t.send("c")
    assert keys_seen(t, 4)[3] == "99"


def test_ctrl_c_ends_with_255_and_gives_the_terminal_back(term, probe, tmp_path):
    before, after = tmp_path / "before", tmp_path / "after"
    script = f'stty -g > {before}; "$@"; echo "saiu com $?"; stty -g > {after}; sleep 5'
    t = term(["/bin/sh", "-c", script, "sh", probe, "keys"])
    t.wait_for("teclas:")
    t.send("ab")
    t.wait_for("#2 98")
    t.key("ctrl-c")
    t.wait_for("saiu com 255")
    t.wait_until(lambda: after.exists() and after.read_text().strip() != "", what="stty -g")
    assert after.read_text() == before.read_text()
    assert not t.screen.alternate
    text = t.text()
    # The run-time report's last screen stays on the normal screen.
    assert "Interrompido" in text
    assert text.index("Interrompido") < text.index("saiu com 255")
    row = t.find("Interrompido")[1]
    assert t.colour(1, row) == "brightwhite"   # written in high intensity,
    assert t.cell(1, row).bg == "black"        # on black: readable on a light terminal too


def test_ctrl_c_while_busy_ends_at_the_next_console_operation(term, probe):
    t = term([probe, "busy"])
    t.wait_for("calculando")
    t.send("a")
    t.wait_for("tecla 97")
    t.key("ctrl-c")
    assert t.wait_exit() == 255


def test_ctrl_c_stops_a_program_that_only_writes(term, probe):
    t = term([probe, "flood"])
    t.wait_for(re.compile(r"linha \d+"))
    t.key("ctrl-c")
    assert t.wait_exit() == 255
    assert "Interrompido" in t.text()


@pytest.mark.parametrize("sig, status", [
    (signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGQUIT, 131),
    (signal.SIGINT, 255),                       # as Ctrl-C: the break
    (signal.SIGSEGV, 139), (signal.SIGABRT, 134),  # faults still end by their signal
])
def test_signals_give_the_terminal_back(term, probe, tmp_path, sig, status):
    before, after = tmp_path / "before", tmp_path / "after"
    script = f'stty -g > {before}; "$@"; echo "saiu com $?"; stty -g > {after}; sleep 5'
    t = term(["/bin/sh", "-c", script, "sh", probe, "keys"])
    t.wait_for("teclas:")
    t.send("z")
    t.wait_for("#1 122")
    pid = int(subprocess.check_output(["pgrep", "-f", "-P", str(t.child.pid), "console_probe"]).split()[0])
    os.kill(pid, sig)
    t.wait_for(f"saiu com {status}")
    t.wait_until(lambda: after.exists() and after.read_text().strip() != "", what="stty -g")
    assert after.read_text() == before.read_text()
    assert not t.screen.alternate
    # The last screen stays readable (for the break, the report's screen).
    assert ("Interrompido" if status == 255 else "#1 122") in t.text()


def test_normal_end_leaves_the_last_screen_on_the_normal_screen(term, probe):
    t = term([probe, "keys"])
    t.wait_for("teclas:")
    t.send("q")
    assert t.wait_exit() == 0
    assert not t.screen.alternate
    assert t.lines()[:3] == ["teclas:", "#1 113", "fim"]


def test_small_terminal_gets_a_notice_and_the_screen_comes_back(term, probe):
    t = term([probe, "keys"], columns=60, rows=20)
    t.wait_for("Terminal pequeno demais")
    assert "(agora 60 x 20)" in t.text()
    t.send("a")          # typed blind: kept until the screen can be seen, not lost
    t.resize(80, 25)
    t.wait_for("teclas:")
    assert "pequeno" not in t.text()
    t.wait_for("#1 97")
    t.resize(100, 24)
    t.wait_for("(agora 100 x 24)")
    t.resize(100, 30)
    t.wait_for("#1 97")
    assert t.line(1) == "teclas:"
    t.resize(70, 25)
    t.wait_for("(agora 70 x 25)")
    t.key("ctrl-c")      # the break is not held back
    assert t.wait_exit() == 255


PALETTE_ORDER = ["blue", "green", "cyan", "red", "magenta", "brown", "white", "brightblack",
                 "brightblue", "brightgreen", "brightcyan", "brightred", "brightmagenta",
                 "brightyellow", "brightwhite"]


def test_text_graphics_show_the_test_pattern_and_text_comes_back(term, probe, snapshot_dir):
    t = term([probe, "graphics"], snapshots=snapshot_dir)
    # The pattern's top row is the 16-colour palette, left to right, in dots.
    def palette_seen():
        row = iter(t.cell(c, 1).fg for c in range(1, 81) if "\u2801" <= t.cell(c, 1).data <= "\u28ff")
        return all(colour in row for colour in PALETTE_ORDER)   # in this order
    t.wait_until(palette_seen, what="the palette row of the test pattern")
    assert "teclas" not in t.text() and "texto" not in t.text()
    assert t.screen.cursor.hidden
    assert t.picture_cells() > 200   # lines and polygons of the pattern, not a few stray cells
    assert "WWWWWWWW" in t.text()    # and its texts as characters
    t.send("x")
    t.wait_for("texto de volta")
    assert t.line(1) == "texto de volta"
    assert t.picture_cells() == 0   # graphics cleared for text mode
    assert not t.screen.cursor.hidden
    t.send("x")
    assert t.wait_exit() == 0
    # One frame was shown while waiting for a key: one snapshot, 640 x 480.
    frames = sorted(p.name for p in snapshot_dir.iterdir())
    assert frames == ["0001.png"]
    head = (snapshot_dir / "0001.png").read_bytes()[:24]
    assert head[:8] == b"\x89PNG\r\n\x1a\n"
    assert int.from_bytes(head[16:20], "big") == 640 and int.from_bytes(head[20:24], "big") == 480


def image_strings(t):
    return [(kind, body) for kind, body in t.strings
            if not (kind == "_" and b"a=q" in body)]   # the detection query itself


@pytest.mark.parametrize("answers, expect", [
    ({"answer_kitty": True}, "kitty"),
    ({"answer_da": "?62;4;22c"}, "sixel"),
    ({"answer_da": "?4;62c", "answer_kitty": True}, "kitty"),
    ({}, "text"),                     # a VT102 answer: no image support
    ({"answer_da": False}, "text"),   # a terminal that never answers
])
def test_graphics_protocol_is_detected(term, probe, answers, expect):
    t = term([probe, "graphics"], graphics=None, **answers)
    if expect == "text":
        t.wait_until(lambda: t.picture_cells() > 200, what="the frame in dots")
        assert image_strings(t) == []
    else:
        t.wait_until(lambda: image_strings(t), what="an image")
        kind, body = image_strings(t)[0]
        if expect == "kitty":
            assert kind == "_" and body.startswith(b"G")
        else:
            assert kind == "P" and b"q" in body[:20]
        assert t.picture_cells() == 0
    t.send("x")
    t.wait_for("texto de volta")
    t.send("x")
    assert t.wait_exit() == 0


def test_graphics_override_wins_over_detection(term, probe):
    t = term([probe, "graphics"], graphics="sixel", answer_kitty=True)
    t.wait_until(lambda: image_strings(t), what="an image")
    assert image_strings(t)[0][0] == "P"
    assert not any(b"a=q" in body for _, body in t.strings)   # nothing was asked
    t.send("x")
    t.wait_for("texto de volta")
    t.send("x")
    assert t.wait_exit() == 0


def test_ctrl_z_suspends_and_fg_resumes_in_raw_mode(term, probe, tmp_path):
    # A real shell with job control, so that the stopped program can be resumed.
    t = term(["/bin/bash", "--norc", "--noprofile", "-i"],
             env={"PS1": "P>", "HISTFILE": "/dev/null"}, cwd=str(tmp_path))
    t.wait_for("P>")
    t.send("stty -g > before\r")
    t.send(f"{probe} keys\r")
    t.wait_for("teclas:")
    t.send("a")
    t.wait_for("#1 97")
    t.send("\x1a")                      # Ctrl-Z
    t.wait_for("Stopped")
    assert not t.screen.alternate
    t.send("stty -g > after; cmp before after && echo MODOS IGUAIS\r")
    t.wait_for("MODOS IGUAIS")
    t.send("fg\r")
    t.wait_until(lambda: t.screen.alternate, what="the alternate screen again")
    t.wait_for("#1 97")                 # the screen was drawn again
    t.send("b")                         # raw again: the key arrives alone, unechoed
    t.wait_for("#2 98")
    assert "b" not in t.line(3).replace("#2 98", "")
    t.send("q")
    t.wait_until(lambda: not t.screen.alternate, what="the end")
    t.wait_for(re.compile(r"fim\nP>"))


def test_graphics_follow_a_resize(term, probe):
    t = term([probe, "graphics"])
    t.wait_until(lambda: t.picture_cells() > 200, what="the frame in dots")
    def widest():
        return max(len(line) for line in t.lines())
    narrow = widest()
    assert narrow <= 80
    t.resize(120, 40)
    t.wait_until(lambda: len(t.lines()) == 40 and widest() > narrow + 20, what="a wider picture")
    t.resize(70, 25)
    t.wait_for("(agora 70 x 25)")
    t.resize(80, 25)
    t.wait_until(lambda: t.picture_cells() > 200 and "pequeno" not in t.text(), what="the picture again")
    t.send("x")
    t.wait_for("texto de volta")
    t.send("x")
    assert t.wait_exit() == 0


def test_a_late_kitty_answer_is_not_taken_as_keys(term, probe):
    # A terminal far away: nothing answers within the detection's wait...
    t = term([probe, "keys"], graphics=None, answer_da=False)
    t.wait_for("teclas:")
    # ...and the answer to the kitty query turns up later, cut in two by the network.
    t.send(b"\x1b_Gi=31;")
    t.send(b"OK\x1b\\a")
    t.wait_for("#1 97")
    t.key("esc")
    t.wait_for("#2 27")
    t.send("q")
    assert keys_seen(t, 3) == ["97", "27", "113"]
