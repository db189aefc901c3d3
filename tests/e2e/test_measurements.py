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
}


def measured(kirvan_bin, *options):
    out = subprocess.run([kirvan_bin, "--measure", "-", *options, "--node", "3", str(EXAMPLE)],
                         capture_output=True, timeout=60, check=True).stdout.decode()
    rows = list(csv.reader(io.StringIO(out)))
    assert rows[0] == ["measure", "value", "unit"]
    return {r[0]: (r[1], r[2]) for r in rows[1:]}


def test_the_listing_shows_what_measure_writes(kterm, kirvan_bin, tmp_path):
    t = start(kterm, tmp_path)
    to_menu(t, node="3")
    t.send("B")
    t.wait_for("Nível abaixo do pico (dB)")
    t.send("10\r")
    t.wait_for("Margem de ganho")
    listing = {}
    for line in t.lines():
        m = re.match(r"\s*(.+?): (.*)$", line)
        if m and m.group(1) in NAMES:
            listing[NAMES[m.group(1)]] = m.group(2)
    assert len(listing) == len(NAMES), t.text()
    # The interactive defaults: 0.2 to 5 rad/s.
    csv_rows = measured(kirvan_bin, "--level", "10")
    assert csv_rows["lower_edge_frequency"] == ("", "rad/s")
    for name, shown in listing.items():
        value, unit = csv_rows[name]
        if not value:
            assert shown == "ausente", name
            continue
        number = float(shown.split()[0])
        assert abs(number - float(value)) <= 5e-12 * abs(float(value)), (name, shown, value)
        if unit not in ("", "deg"):
            assert shown.endswith(" " + unit), (name, shown)
    assert float(csv_rows["upper_edge_frequency"][0]) > 1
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
