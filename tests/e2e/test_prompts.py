"""The netlist prompt, its help screen and listing, and the line editor's keys, typed
into the real program in a pseudo-terminal."""
import pathlib
import time

import pytest

from harness import KEYS

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "butter5.net"
QUESTION = "Arquivo com a descriçäo do circuito (.net) ou ?: "


def settle(t, quiet=0.3, limit=3.0):
    """Reads output until the program has been quiet for a while."""
    deadline = time.monotonic() + limit
    last = len(t.raw)
    quiet_since = time.monotonic()
    while time.monotonic() < deadline:
        t.pump(0.05)
        if len(t.raw) != last:
            last = len(t.raw)
            quiet_since = time.monotonic()
        elif time.monotonic() - quiet_since >= quiet:
            return


def start(term, kirvan_bin, cwd, *args):
    t = term([kirvan_bin, *args], cwd=str(cwd))
    t.wait_for(QUESTION)
    settle(t)
    return t


def rows_with(t, text):
    return [i for i, line in enumerate(t.lines(), 1) if line == text]


def interrupt(t):
    t.key("ctrl-c")
    assert t.wait_exit() == 255


# Keys typed over the default "nada", then Enter; the path the program looked for.
EDITS = [
    ("enter at once", [], "nada.net"),
    ("a first character replaces the default", ["x"], "x.net"),
    ("right arrow, then overwrite", ["right", "5"], "n5da.net"),
    ("end appends", ["end", "x"], "nadax.net"),
    ("home and delete", ["end", "home", "delete"], "ada.net"),
    ("backspace as DEL", ["end", "backspace"], "nad.net"),
    ("backspace as ^H", ["end", "ctrl-h"], "nad.net"),
    ("insert at the start", ["insert", "z"], "znada.net"),
    ("insert before the last", ["end", "left", "insert", "z"], "nadza.net"),
    ("esc is a first key that keeps the default", ["esc", "x"], "xada.net"),
    ("backspace at place 1 does nothing", ["backspace", "y"], "yada.net"),
    ("an extension of its own", ["a.cir"], "a.cir"),
    ("a question mark with a blank is a path", [" ?"], " ?.net"),
    ("an empty answer", ["end", "backspace", "backspace", "backspace", "backspace"], ".net"),
]


@pytest.mark.parametrize("what,keys,looked", EDITS, ids=[e[0] for e in EDITS])
def test_missing_file_is_reported_and_asked_again(term, kirvan_bin, tmp_path, what, keys, looked):
    t = start(term, kirvan_bin, tmp_path, "nada")
    row = t.find(QUESTION)[1]
    assert t.line(row) == QUESTION + "nada"
    for k in keys:
        if k in KEYS:
            t.key(k)
        else:
            t.send(k)
    t.send("\r")
    message = f"* Arquivo {looked} inexistente."
    t.wait_for(message)
    settle(t)
    at = rows_with(t, message)[-1]
    assert t.colour(1, at) == "brightyellow"          # "*"
    assert t.colour(3, at) == "white"                 # "Arquivo"
    assert t.colour(11, at) == "brightyellow"         # the path
    assert t.colour(11 + len(looked), at) == "white"  # " inexistente."
    # asked again, offering the path that was looked for
    assert t.line(at + 2) == QUESTION + looked
    assert t.cursor() == (len(QUESTION) + 1, at + 2)
    if looked:
        assert t.colour(len(QUESTION) + 1, at + 2) == "brightyellow"
    assert "Programa Kirvan:" not in t.text()
    interrupt(t)


def test_field_from_column_50_scrolls_with_the_cursor(term, kirvan_bin, tmp_path):
    name = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN"  # 40 characters, the field has 30
    t = start(term, kirvan_bin, tmp_path, name)
    row = t.find(QUESTION)[1]
    assert t.line(row) == QUESTION + name[:30]
    t.key("end")
    settle(t)
    assert t.line(row) == QUESTION + name[11:]
    assert t.cursor() == (79, row)
    t.key("home")
    settle(t)
    assert t.line(row) == QUESTION + name[:30]
    assert t.cursor() == (50, row)
    interrupt(t)


def make_folder(base):
    for n in ["a.net", "bb.txt", "readme", "verylongname.netlist"]:
        (base / n).write_text("R1 1 0 1\n")
    (base / "sub").mkdir()
    for n in ["f1.net", "F2.NET", "g.txt"]:
        (base / "sub" / n).write_text("R1 1 0 1\n")


def test_question_mark_shows_help_and_listing_then_the_same_default(term, kirvan_bin, tmp_path):
    make_folder(tmp_path)
    t = start(term, kirvan_bin, tmp_path, "nada")
    t.send("?\r")
    t.wait_for("Máscara para diretório: *.*")
    settle(t)
    assert t.line(1) == "Programa Kirvan:"
    assert t.colour(1, 1) == "white" and t.colour(10, 1) == "brightyellow"
    assert t.line(19) == "As fontes V, I e Z podem ter valores de sinal complexos re im."
    assert t.line(20) == "Netlist SPICE (.cir, .sp, .spi, .spice, .ckt): o subconjunto linear."
    assert t.line(21) == "Termo mútuo de enrolamentos acoplados (K), 1/(s·Lw) entre dois enrolamentos;"
    assert t.line(22) == "A linha de cada componente, com exemplos: man kirvan (NETLIST FORMAT)."
    assert t.line(23) == ""
    assert t.line(24) == "Máscara para diretório: *.*"
    t.send("\r")
    t.wait_for(QUESTION)
    settle(t)
    mask = rows_with(t, "Máscara para diretório: *.*")[0]
    assert t.lines()[mask:mask + 5] == [
        "",
        "         .            .  .        a.net",
        "       bb.txt   readme.         sub.",
        "      verylongname.netlist",
        "",
    ]
    assert t.line(mask + 6) == QUESTION + "nada"
    interrupt(t)


def listing_for(term, kirvan_bin, folder, mask, rows):
    """The help's listing for a mask typed over the default: the rows below the mask's."""
    t = start(term, kirvan_bin, folder, "nada")
    t.send("?\r")
    t.wait_for("Máscara para diretório: *.*")
    t.send(mask + "\r")
    t.wait_for(QUESTION)
    settle(t)
    at = rows_with(t, "Máscara para diretório: " + mask)[0]
    return t, t.lines()[at:at + rows]


def test_long_names_in_the_listing_keep_a_blank_between_them(term, kirvan_bin, tmp_path):
    # Names of 9 characters and more take whole cells of 13 behind a blank, so that no
    # two run together ("a.netabcdefghij.net"); one wider than a line has its own.
    for n in ["a.net", "abcdefghij.net", "b.net", "c.net", "d.net", "e" * 45 + ".net", "f.net"]:
        (tmp_path / n).write_text("R1 1 0 1\n")
    t, rows = listing_for(term, kirvan_bin, tmp_path, "*.net", 6)
    assert rows == [
        "",
        "        a.net            abcdefghij.net",
        "        b.net        c.net        d.net",
        "   " + "e" * 45 + ".net",
        "        f.net",
        "",
    ]
    interrupt(t)


def test_mask_with_a_directory_part_lists_that_directory(term, kirvan_bin, tmp_path):
    make_folder(tmp_path)
    t, rows = listing_for(term, kirvan_bin, tmp_path, "sub/*.NET", 3)
    assert rows == ["", "       F2.NET       f1.net", ""]
    interrupt(t)


def test_found_file_goes_on_to_the_reader(term, kirvan_bin, tmp_path):
    (tmp_path / "filtro.net").write_text(EXAMPLE.read_text())
    t = start(term, kirvan_bin, tmp_path, "nada")
    t.send("filtro\r")
    t.wait_for("Número de nós:")
    assert "inexistente" not in t.text()
    interrupt(t)


# The program's first prompts for a circuit: an integer, yes/no answers, then reals.
def to_first_frequency(term, kirvan_bin, tmp_path):
    t = start(term, kirvan_bin, tmp_path, str(EXAMPLE))
    t.send("\r")
    t.wait_for("(64-640): 320")
    t.send("\r")
    t.wait_for("Hertz? (N)")
    t.send("\r")
    t.wait_for("Escala linear? (N)")
    t.send("\r")
    t.wait_for("(1-16): 2")
    t.send("\r")
    t.wait_for("Freqüência inicial: 2E-1")
    settle(t)
    return t


FIELD = len("Freqüência inicial: ") + 1

# Keys over the default 2E-1 that give no number: the reason comes on the line below,
# and the question offers its default again.
REJECTED = [
    ("overwrite gives 25-1", ["right", "5"]),
    ("empty text", ["end", "backspace", "backspace", "backspace", "backspace"]),
    ("trailing blank", ["1.5 "]),
    ("a unit suffix", ["1k"]),
]
REASON = "* Número inválido: dígitos, ponto e expoente, como 1.5 ou -2E-3"


@pytest.mark.parametrize("what,keys", REJECTED, ids=[r[0] for r in REJECTED])
def test_refused_real_says_why_and_offers_the_default_again(term, kirvan_bin, tmp_path, what, keys):
    t = to_first_frequency(term, kirvan_bin, tmp_path)
    for k in keys:
        if k in KEYS:
            t.key(k)
        else:
            t.send(k)
    t.send("\r")
    row = t.wait_for(REASON)[1] - 1  # the question, a row up when the reason scrolled it
    assert t.line(row) == "Freqüência inicial: 2E-1"
    assert t.line(row + 1) == REASON
    assert t.cursor() == (FIELD, row)
    assert "Freqüência final" not in t.text()
    # Enter takes the default, and the next question takes the reason's line
    t.send("\r")
    t.wait_for("Freqüência final:")
    settle(t)
    assert t.line(row) == "Freqüência inicial: 2E-1"
    assert t.line(row + 1).startswith("Freqüência final: ")
    interrupt(t)


ACCEPTED = [
    ("enter at once", [], "2E-1"),
    ("a first digit replaces the default", ["2"], "2"),
    ("leading blanks", ["  3.5"], "  3.5"),
    ("insert", ["insert", "1"], "12E-1"),
]


@pytest.mark.parametrize("what,keys,shown", ACCEPTED, ids=[a[0] for a in ACCEPTED])
def test_accepted_real_goes_on_to_the_next_question(term, kirvan_bin, tmp_path, what, keys, shown):
    t = to_first_frequency(term, kirvan_bin, tmp_path)
    for k in keys:
        if k in KEYS:
            t.key(k)
        else:
            t.send(k)
    t.send("\r")
    t.wait_for("Freqüência final:")
    settle(t)
    row = rows_with(t, "Freqüência inicial: " + shown)[-1]
    assert t.line(row + 1).startswith("Freqüência final: ")
    interrupt(t)


def test_yes_no_takes_only_enter_n_and_s(term, kirvan_bin, tmp_path):
    t = start(term, kirvan_bin, tmp_path, str(EXAMPLE))
    t.send("\r")
    t.wait_for("(64-640): 320")
    t.send("\r")
    t.wait_for("Hertz? (N)")
    settle(t)
    row = t.find("Hertz? (N)")[1]
    t.send("x1")
    t.key("delete")  # its scan code is the code of "S"
    t.key("esc")
    settle(t)
    assert t.line(row) == "Freqüências em Hertz? (N)"
    assert "Escala linear" not in t.text()
    t.send("s")
    t.wait_for("Escala linear?")
    settle(t)
    row = rows_with(t, "Freqüências em Hertz? (N) S")[-1]
    start_col = len("Freqüências em Hertz? (") + 1
    assert t.colour(start_col - 1, row) == "white"         # "("
    assert t.colour(start_col, row) == "brightyellow"      # the old answer
    assert t.colour(start_col + 1, row) == "white"         # ")"
    assert t.colour(start_col + 3, row) == "brightyellow"  # the new answer
    assert t.colour(1, row + 1) == "white"                 # the next question
    interrupt(t)
