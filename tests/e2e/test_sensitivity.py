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
