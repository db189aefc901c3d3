"""Sensitivities of the output node, from the menu's listing and from --sensitivity: the
same numbers, to the listing's printed digits."""
import csv
import io
import re
import subprocess

from test_menu import EXAMPLE, kterm, start, to_menu  # noqa: F401  (kterm is a fixture)


def scripted(kirvan_bin, *options):
    return subprocess.run([kirvan_bin, *options, str(EXAMPLE)], capture_output=True, timeout=60)


def test_the_listing_shows_what_sensitivity_writes(kterm, kirvan_bin, tmp_path):
    r = scripted(kirvan_bin, "--sensitivity", "-", "--at", "0,0.8", "--node", "3")
    assert r.returncode == 0, r.stderr
    rows = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    assert [(x["element"], x["parameter"]) for x in rows][:4] == [("Z1", "Rs"), ("Z1", "Vr"), ("Z1", "Vi"), ("C1", "C")]

    t = start(kterm, tmp_path)
    to_menu(t, node="3")
    t.send("D")
    t.wait_for("Real")
    t.send("0\r")
    t.wait_for("Imag")
    t.send("0.8\r")
    t.wait_for(re.compile(r"^\s*RL R  : S", re.M))
    shown = {}
    for line in t.lines():
        m = re.match(r"\s*(\S+) (\S+)\s*: S = +(\S+) +(\S+)j +(\S+) dB/% +(\S+) gr/%", line)
        if m:
            shown[(m.group(1), m.group(2))] = [float(g) for g in m.groups()[2:]]
    assert len(shown) == len(rows)
    for x in rows:
        want = [float(x[k]) for k in ("s_re", "s_im", "db_per_percent", "deg_per_percent")]
        got = shown[(x["element"], x["parameter"])]
        assert all(abs(g - w) <= 5e-9 for g, w in zip(got, want)), (x, got)
    # Largest first.
    sizes = [abs(complex(v[0], v[1])) for v in shown.values()]
    assert sizes == sorted(sizes, reverse=True)
    t.send("T\r")
    assert t.wait_exit() == 0


def test_sensitivity_needs_a_frequency(kirvan_bin):
    r = scripted(kirvan_bin, "--sensitivity", "-")
    assert r.returncode == 2 and b"--at" in r.stderr


def envelope_rows(kirvan_bin, *options):
    r = scripted(kirvan_bin, "--csv", "-", "--node", "3", "--segments", "64", *options)
    assert r.returncode == 0, r.stderr
    rows = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    assert list(rows[0]) == ["w_rad_s", "nominal_db", "min_db", "max_db", "p05_db", "p95_db"]
    assert len(rows) == 65
    return r.stdout, rows


def test_monte_carlo_envelope_is_repeatable_and_brackets_the_nominal_curve(kirvan_bin):
    first, rows = envelope_rows(kirvan_bin, "--monte-carlo", "200", "--tolerance", "C=5,L=5,R=1", "--seed", "42")
    again, _ = envelope_rows(kirvan_bin, "--monte-carlo", "200", "--tolerance", "C=5,L=5,R=1", "--seed", "42")
    other, _ = envelope_rows(kirvan_bin, "--monte-carlo", "200", "--tolerance", "C=5,L=5,R=1", "--seed", "43")
    assert first == again and first != other
    for r in rows:
        lo, p05, p95, hi = (float(r[k]) for k in ("min_db", "p05_db", "p95_db", "max_db"))
        assert lo <= p05 <= p95 <= hi
        assert lo - 1e-9 <= float(r["nominal_db"]) <= hi + 1e-9
    assert max(float(r["max_db"]) - float(r["min_db"]) for r in rows) > 1  # the tolerances do spread it
    # No tolerance at all: every run is the nominal circuit.
    _, flat = envelope_rows(kirvan_bin, "--monte-carlo", "3", "--tolerance", "R=0")
    assert all(r["min_db"] == r["max_db"] == r["p05_db"] == r["p95_db"] == r["nominal_db"] for r in flat)


def test_monte_carlo_usage_errors(kirvan_bin):
    for options in (["--monte-carlo", "10", "--csv", "-"],                      # no tolerance
                    ["--tolerance", "R=1", "--csv", "-"],                       # no run count
                    ["--monte-carlo", "0", "--tolerance", "R=1", "--csv", "-"],
                    ["--monte-carlo", "10", "--tolerance", "R=-1", "--csv", "-"]):
        r = scripted(kirvan_bin, *options)
        assert r.returncode == 2, options


TOLERANCE_REFUSALS = [
    # (--tolerance, --seed, what standard error says, in UTF-8 once)
    ("R=-1", "1", "--tolerance: tolerância inválida: R=-1"),
    ("RZZ=5", "1", "--tolerance: nenhum elemento com este nome: RZZ=5"),
    ("C=5,Q=5", "1", "--tolerance: nenhum elemento deste tipo no circuito: Q=5"),
    ("R=100", "1", "--tolerance: tolerância de 100 % ou mais: R=100"),
    ("R=1", "4294967296", "--seed espera um inteiro de -2147483648 a 4294967295: 4294967296"),
    ("R=1", "7.5", "--seed espera um inteiro de -2147483648 a 4294967295: 7.5"),
]


def test_tolerances_and_seeds_refused_say_why(kirvan_bin):
    for tolerance, seed, message in TOLERANCE_REFUSALS:
        r = scripted(kirvan_bin, "--monte-carlo", "3", "--tolerance", tolerance, "--seed", seed, "--csv", "-")
        assert r.returncode == 2 and r.stdout == b"", tolerance
        assert r.stderr.decode().splitlines()[0] == "kirvan: " + message


def test_a_seed_beyond_sixteen_bits_is_a_seed_of_its_own(kirvan_bin):
    runs = {seed: envelope_rows(kirvan_bin, "--monte-carlo", "5", "--tolerance", "R=1", "--seed", seed)[0]
            for seed in ("7", "65543", "4294967295", "-1")}
    assert len(set(runs.values())) == 4
