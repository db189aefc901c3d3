"""Measurements of the output node, from the menu's listing and from --measure: the same
numbers, to the listing's printed digits."""
import csv
import io
import re
import subprocess

from driver import settle
from test_menu import EXAMPLE, kterm, start, to_menu  # noqa: F401  (kterm is a fixture)

NAMES = {
    "Ganho de pico": "peak_gain_db",
    "Freqüência de pico": "peak_frequency",
    "Borda inferior": "lower_edge_frequency",
    "Borda superior": "upper_edge_frequency",
    "Largura de banda": "bandwidth",
    "Freqüência central": "center_frequency",
    "Q": "q",
    "Cruzamento de 0 dB": "unity_gain_frequency",
    "Cruzamento de -180 gr": "phase_crossover_frequency",
    "Margem de fase": "phase_margin_deg",
    "Margem de ganho": "gain_margin_db",
    "Freqüência do entalhe": "notch_frequency",
    "Ganho no entalhe": "notch_depth_db",
}


def measured(kirvan_bin, *options, node="3", path=EXAMPLE):
    out = subprocess.run([kirvan_bin, "--measure", "-", *options, "--node", node, str(path)],
                         capture_output=True, timeout=60, check=True).stdout.decode()
    rows = list(csv.reader(io.StringIO(out)))
    assert rows[0] == ["measure", "value", "unit"]
    return {r[0]: (r[1], r[2]) for r in rows[1:]}


def asked(t, question):
    """Waits for the question of command B below anything listed before it."""
    def shown():
        lines = [line.strip() for line in t.lines()]
        questions = [i for i, line in enumerate(lines) if line.startswith("Nível abaixo")]
        ends = [i for i, line in enumerate(lines) if line.startswith("Ganho no entalhe")]
        return bool(questions) and questions[-1] > max(ends, default=-1) and lines[questions[-1]] == question
    t.wait_until(shown, what=question)


def listed(t, question="Nível abaixo do pico"):
    """The listing of command B once it stands whole below its last question (which
    begins with `question`), by --measure's names."""
    def whole():
        lines = t.lines()
        asked = [i for i, line in enumerate(lines) if line.startswith("Nível abaixo")]
        return bool(asked) and lines[asked[-1]].startswith(question) and any(line.strip().startswith("Ganho no entalhe") for line in lines[asked[-1]:])
    t.wait_until(whole, what="the listing")
    lines = t.lines()
    first = max(i for i, line in enumerate(lines) if line.startswith("Medidas do nó"))
    listing = {}
    for line in lines[first:]:
        m = re.match(r"\s*(.+?): (.*)$", line)
        if m and m.group(1) in NAMES:
            listing[NAMES[m.group(1)]] = m.group(2)
    assert len(listing) == len(NAMES), t.text()
    return listing


def assert_same(listing, csv_rows):
    for name, shown in listing.items():
        value, unit = csv_rows[name]
        if not value:
            assert shown == "ausente", name
            continue
        number = float(shown.split()[0])
        assert abs(number - float(value)) <= 5e-12 * abs(float(value)), (name, shown, value)
        if unit not in ("", "deg"):
            assert shown.endswith(" " + unit), (name, shown)


def test_the_listing_shows_what_measure_writes(kterm, kirvan_bin, tmp_path):
    t = start(kterm, tmp_path)
    to_menu(t, node="3")
    t.send("B")
    t.wait_for("Nível abaixo do pico (dB)")
    t.send("10\r")
    listing = listed(t)
    # The interactive defaults: 0.2 to 5 rad/s.
    csv_rows = measured(kirvan_bin, "--level", "10")
    assert csv_rows["lower_edge_frequency"] == ("", "rad/s")
    assert_same(listing, csv_rows)
    assert float(csv_rows["upper_edge_frequency"][0]) > 1
    t.send("T\r")
    assert t.wait_exit() == 0


# A series LC trap to the ground behind 1 ohm, fed by 0.5 V: the notch at w = 1/sqrt(2)
# (its zero 0.0025 from the axis), about -46 dB deep; the gain at the range's start 0.2
# is 0.14 dB below the peak at its end, 5.
TRAP = "4\r\nV1 1 0 0.5\r\nR1 1 2 1\r\nL1 2 3 2\r\nC1 3 4 1\r\nR2 4 0 0.01\r\n"


def test_a_letter_measures_the_level_from_the_start_or_from_0_db_and_the_notch_is_listed(kterm, kirvan_bin, tmp_path):
    (tmp_path / "trap.net").write_text(TRAP)
    t = start(kterm, tmp_path, TRAP)
    to_menu(t, node="2")
    steps = [
        # (the question, what is typed at it, the question then, the options of the same --measure)
        ("Nível abaixo do pico (dB): 3", ["i\r", "10\r"], "Nível abaixo do ganho inicial (dB): 10",
         ["--level-from", "start", "--level", "10"]),
        ("Nível abaixo do ganho inicial (dB): 1E+1", ["A\r", "\r"], "Nível abaixo de 0 dB: 1E+1",
         ["--level-from", "absolute", "--level", "10"]),
        ("Nível abaixo de 0 dB: 1E+1", ["p\r", "20\r"], "Nível abaixo do pico (dB): 20", ["--level", "20"]),
    ]
    for question, typed, then, options in steps:
        t.send("B")
        asked(t, question)
        for keys in typed:
            t.send(keys)
        listing = listed(t, then)
        csv_rows = measured(kirvan_bin, *options, node="2", path=tmp_path / "trap.net")
        assert_same(listing, csv_rows)
        assert abs(float(csv_rows["notch_frequency"][0]) - 0.5 ** 0.5) < 1e-15
        assert -47 < float(csv_rows["notch_depth_db"][0]) < -45
    # Each reference gives an edge of its own: 10 dB below the start is not 10 dB below the peak.
    edges = {measured(kirvan_bin, *options, node="2", path=tmp_path / "trap.net")["lower_edge_frequency"]
             for options in [o for *_, o in steps] + [["--level", "10"]]}
    assert len(edges) == 4 and ("", "rad/s") not in edges
    # Neither a number nor one of the letters: the reason names both, and the question stays.
    t.send("B")
    asked(t, "Nível abaixo do pico (dB): 2E+1")
    t.send("x\r")
    t.wait_for("Um número (como 1.5), ou P: do pico, I: do ganho inicial, A: de 0 dB")
    t.send("\r")
    listed(t)
    t.send("T\r")
    assert t.wait_exit() == 0


def test_the_help_screen_is_the_classic_one_and_g_then_opens_the_graph_at_once(kterm, tmp_path):
    t = start(kterm, tmp_path)
    to_menu(t, node="3")
    t.send("C")
    t.wait_for(re.compile(r"seleciona o modo 640x200 da CGA\.\n#$", re.M))
    assert not t.find("Mais...") and not t.find("Outros comandos")
    t.send("G")  # one key: the graph, not a page of the help screen
    settle(t)
    assert t.picture_cells() > 200, t.text()
    t.key("esc")
    t.wait_for("- Terminar")
    t.send("T\r")
    assert t.wait_exit() == 0


def test_measure_usage_errors(kirvan_bin):
    r = subprocess.run([kirvan_bin, "--measure", "-", "--at", "0,1", str(EXAMPLE)], capture_output=True, timeout=60)
    assert r.returncode == 2
    r = subprocess.run([kirvan_bin, "--measure", "-", "--level", "x", str(EXAMPLE)], capture_output=True, timeout=60)
    assert r.returncode == 2 and b"--level" in r.stderr


def test_levels_at_or_above_the_peak_are_refused(kirvan_bin):
    for level in ("-3", "0", "-0", "-1e-300", "0e5"):
        r = subprocess.run([kirvan_bin, "--measure", "-", "--level", level, str(EXAMPLE)],
                           capture_output=True, timeout=60)
        assert r.returncode == 2 and r.stdout == b"", level
        assert r.stderr.decode().splitlines()[0] == (
            "kirvan: --level espera um nível maior que 0 dB abaixo do pico: " + level)


def test_the_level_question_asks_again_with_the_reason(kterm, tmp_path):
    t = start(kterm, tmp_path)
    to_menu(t, node="3")
    t.send("B")
    t.wait_for("Nível abaixo do pico (dB)")
    t.send("-3\r")
    t.wait_for("O nível deve ser maior que 0 dB")
    t.send("0\r")
    t.wait_for(re.compile(r"(?s)maior que 0 dB.*maior que 0 dB.*Nível abaixo do pico"))
    t.send("3\r")
    t.wait_for("Margem de ganho")
    upper = next(line for line in t.lines() if "Borda superior" in line)
    assert "ausente" not in upper  # 3 dB below the peak the edge exists
    t.send("T\r")
    assert t.wait_exit() == 0


def test_the_level_from_the_start_or_from_0_db_and_the_notch(kirvan_bin, tmp_path):
    # The doubly terminated Butterworth ladder: -6.02 dB at DC, 3.01 dB lower at w = 1 (its
    # values to 7 digits); no minimum inside the range.
    for source, level in (("start", "3.01029995663981195214"), ("absolute", "9.03089986991943585644")):
        m = measured(kirvan_bin, "--from", "0.01", "--to", "3", "--level-from", source, "--level", level)
        assert m["lower_edge_frequency"] == ("", "rad/s")
        assert abs(float(m["upper_edge_frequency"][0]) - 1) < 1e-8, source
        assert m["notch_frequency"] == ("", "rad/s") and m["notch_depth_db"] == ("", "dB")
    # A parallel LC trap before R: its zero at w = 1 is the notch, met by a point of the sweep.
    (tmp_path / "trap.net").write_text("2\nV1 1 0 1\nL1 1 2 1\nC1 1 2 1\nR1 2 0 1\n")
    r = subprocess.run([kirvan_bin, "--measure", "-", "--node", "2", "--from", "0.5", "--to", "2", str(tmp_path / "trap.net")],
                       capture_output=True, timeout=60, check=True)
    rows = dict((x[0], x[1]) for x in csv.reader(io.StringIO(r.stdout.decode())))
    assert float(rows["notch_frequency"]) == 1 and rows["notch_depth_db"] == "-inf"
    r = subprocess.run([kirvan_bin, "--measure", "-", "--level-from", "dc", str(EXAMPLE)], capture_output=True, timeout=60)
    assert r.returncode == 2 and b"--level-from" in r.stderr
