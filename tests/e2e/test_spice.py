"""SPICE decks through the real program: the bundled deck opened interactively and in
scripted runs, its names in the outputs, its .ac as the sweep, and a rejected line."""
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DECK = ROOT / "examples" / "sallen_key.cir"


def run(kirvan_bin, *args, cwd=None):
    return subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, cwd=cwd, timeout=60)


def test_csv_columns_carry_the_deck_names_and_the_sweep_is_the_decks(kirvan_bin):
    r = run(kirvan_bin, "--csv", "-", DECK)
    assert r.returncode == 0, r.stderr
    rows = r.stdout.decode().splitlines()
    header = rows[0].split(",")
    assert header[:5] == ["f_hz", "v(in)_re", "v(in)_im", "v(mid)_re", "v(mid)_im"]
    assert "v(out)_re" in header and "v(X1.a)_im" in header
    # The op amps' sensing currents, named after their sources.
    assert "j(X2.XAMP.FOUT)_re" in header
    # .ac dec 64 10 100k: ngspice's 257 points, in hertz from 10 to 100 kHz.
    assert len(rows) == 1 + 257
    assert float(rows[1].split(",")[0]) == 10
    assert float(rows[-1].split(",")[0]) == pytest.approx(1e5, rel=1e-15)


def test_options_given_override_the_decks_ac(kirvan_bin):
    r = run(kirvan_bin, "--csv", "-", "--from", "100", "--segments", "64", DECK)
    rows = r.stdout.decode().splitlines()
    assert len(rows) == 1 + 65
    assert float(rows[1].split(",")[0]) == 100
    assert float(rows[-1].split(",")[0]) == pytest.approx(1e5, rel=1e-15)


def test_at_lines_name_the_nodes_and_the_filter_is_butterworth(kirvan_bin):
    r = run(kirvan_bin, "--at", "0,1000", "--hz", DECK)
    assert r.returncode == 0, r.stderr
    lines = {line.split(":")[1].split()[-1]: line for line in r.stdout.decode().splitlines()}
    assert lines["in"].startswith("No:  1 in:")
    # At the natural frequency each section gives -jQ: the product of the two Q.
    re, im = lines["out"].split(":")[-1].split()
    assert abs(complex(float(re), float(im.rstrip("j")))) == pytest.approx(0.5412 * 1.3066, rel=1e-12)


def test_the_decks_ac_makes_at_read_hertz_too(kirvan_bin, tmp_path):
    assert run(kirvan_bin, "--at", "0,1000", DECK).stdout == run(kirvan_bin, "--at", "0,1000", "--hz", DECK).stdout
    plain = tmp_path / "no_ac.cir"
    plain.write_text("no .ac\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.end\n")
    # Without .ac the unit stays rad/s: 1 / (1 + j) at 1000 rad/s.
    assert "No:  2 out:   0.50000000000 -0.50000000000j" in run(kirvan_bin, "--at", "0,1000", plain).stdout.decode()


def test_table_node_by_its_deck_name(kirvan_bin):
    by_name = run(kirvan_bin, "--table", "-", "--node", "OUT", DECK)
    by_number = run(kirvan_bin, "--table", "-", "--node", "5", DECK)
    assert by_name.returncode == 0, by_name.stderr
    assert by_name.stdout == by_number.stdout
    assert b"Freq.(Hz)" in by_name.stdout
    bad = run(kirvan_bin, "--table", "-", "--node", "nowhere", DECK)
    assert bad.returncode == 2 and "valor inválido para --node: nowhere" in bad.stderr.decode()


def test_a_line_not_read_is_reported_with_its_number(kirvan_bin, tmp_path):
    deck = tmp_path / "diode.cir"
    deck.write_text("rectifier\nV1 a 0 AC 1\nD1 a b dmod\nR1 b 0 1k\n.model dmod d\n.end\n")
    r = run(kirvan_bin, "--table", "-", deck)
    assert r.returncode == 1
    assert r.stdout == b""
    assert r.stderr.decode().endswith("Erro: diodo näo lido (só o subconjunto linear)\n" + str(deck) + ":3: D1 a b dmod\n")


def test_native_netlists_keep_their_numbers(kirvan_bin):
    r = run(kirvan_bin, "--csv", "-", "--segments", "64", ROOT / "examples" / "butter5.net")
    assert r.stdout.decode().splitlines()[0] == "w_rad_s,v1_re,v1_im,v2_re,v2_im,v3_re,v3_im"


def test_the_deck_opens_interactively_with_its_sweep(term, kirvan_bin, tmp_path):
    shutil.copy(DECK, tmp_path / "sallen_key.cir")
    t = term([kirvan_bin, "sallen_key.cir"], cwd=str(tmp_path))
    t.wait_for("ou ?: sallen_key.cir")
    t.send("\r")
    t.wait_for("Netlist SPICE: Fourth-order Butterworth low-pass at 1 kHz")
    t.wait_for("Mais...")
    assert t.find("R1: 1=in(a) 3=X1.a(b) R:1E+4") or t.find("X1.R1: 1=in(a) 3=X1.a(b) R:1E+4")
    t.send("\r")
    t.wait_for("* Bloco .control passado por alto")
    t.wait_for("Maximo de segmentos no grafico (64-640): 320")
    t.send("\r")
    # The deck's .ac: hertz, a logarithmic scale, from 10 Hz to 100 kHz.
    t.wait_for("Hertz? (S)")
    t.send("\r")
    t.wait_for("Escala linear? (N)")
    t.send("\r")
    t.wait_for("Resoluç")
    t.send("\r")
    t.wait_for("inicial: 1E+1")
    t.send("\r")
    t.wait_for("final: 1E+5")
    t.send("\x03")
    assert t.wait_exit() == 255


def test_the_content_chooses_the_reader_and_says_so(kirvan_bin, tmp_path):
    # A classic netlist saved under a SPICE name: read as the classic program reads it,
    # not as a deck whose V1 has no AC value (every node 0).
    (tmp_path / "rc.cir").write_bytes(b"3\r\nV1 1 0 1\r\nR1 1 2 1\r\nC1 2 0 1\r\nR2 2 3 1\r\nC2 3 0 1\r\n")
    r = run(kirvan_bin, "--at", "0,1", "rc.cir", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    # V3 = 1 / (s^2 R^2 C^2 + 3 s R C + 1) at s = j: 1 / 3j.
    assert r.stdout.decode().splitlines()[2].split() == ["No:", "3:", "0.00000000000", "-0.33333333333j"]
    assert r.stderr.decode() == "Lido como netlist clássico: a primeira linha é o número de nós\n"
    # A deck saved under .net: read as a deck, its names for --node.
    (tmp_path / "deck.net").write_text("RC deck\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.end\n")
    r = run(kirvan_bin, "--at", "0,1000", "--node", "out", "deck.net", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    assert "out" in r.stdout.decode()
    assert r.stderr.decode() == "Lido como netlist SPICE: a primeira linha näo é um número de nós\n"


def test_a_deck_without_ac_excitation_says_so_on_standard_error(kirvan_bin, tmp_path):
    (tmp_path / "dc.cir").write_text("no ac\nV1 in 0 5\nR1 in out 1k\nC1 out 0 1u\n.end\n")
    r = run(kirvan_bin, "--table", "-", "--node", "out", "dc.cir", cwd=tmp_path)
    assert r.returncode == 0
    assert r.stderr.decode() == "Nenhuma fonte V ou I tem valor AC: a resposta é nula em todos os nós\n"


SWEEP_DECK = "sweep\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac {}\n.end\n"


@pytest.mark.parametrize("ac,expected", [
    # ngspice's points: dec and lin end at the stop frequency, oct at its last whole step.
    ("dec 10 1 1meg", [10 ** (k / 10) for k in range(61)]),
    ("dec 7 2 33", [2 * 16.5 ** (k / 8) for k in range(9)]),
    ("oct 3 1 10", [2 ** (k / 3) for k in range(10)]),
    ("lin 5 0 1k", [250 * k for k in range(5)]),
    ("lin 3 1k 2k", [1000, 1500, 2000]),
    ("lin 1 1k 1k", [1000]),
])
def test_a_scripted_run_takes_exactly_the_decks_points(kirvan_bin, tmp_path, ac, expected):
    (tmp_path / "s.cir").write_text(SWEEP_DECK.format(ac))
    r = run(kirvan_bin, "--csv", "-", "--node", "out", "s.cir", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    rows = [line.split(",") for line in r.stdout.decode().splitlines()[1:]]
    assert [float(row[0]) for row in rows] == pytest.approx(expected, rel=1e-14, abs=1e-12)
    # V(out) = 1 / (1 + j 2 pi f R C) at each of them.
    for row in rows:
        want = 1 / (1 + 2j * 3.141592653589793 * float(row[0]) * 1e-3)
        assert complex(float(row[1]), float(row[2])) == pytest.approx(want, rel=1e-13, abs=1e-15)
