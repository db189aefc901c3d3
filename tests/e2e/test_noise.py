"""The noise listing of the menu (command W) against --noise and --noise-total on the
same circuit and sweep: the same numbers to the listing's printed digits."""
import csv
import io
import re
import subprocess

from test_menu import EXAMPLE, kterm, start, to_menu  # noqa: F401  (kterm is a fixture)


def scripted(kirvan_bin, *options):
    r = subprocess.run([kirvan_bin, *options, "--node", "3", "--segments", "320", str(EXAMPLE)],
                       capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    return list(csv.reader(io.StringIO(r.stdout.decode())))


def number(text):
    return float(text.replace("E", "e"))


def test_the_listing_shows_what_the_scripted_noise_writes(kterm, kirvan_bin, tmp_path):
    totals = {row[0]: float(row[1]) for row in scripted(kirvan_bin, "--noise-total", "-")[1:]}
    points = scripted(kirvan_bin, "--noise", "-")
    header, at1 = points[0], points[1 + 160]  # 0.2·25^(160/320) = 1 rad/s
    assert abs(float(at1[0]) - 1) < 1e-15

    t = start(kterm, tmp_path)
    to_menu(t, node="3")
    t.send("W")
    t.wait_for("Freqüência em rad/s")
    t.send("1\r")
    t.wait_for("Maiores contribuiçöes na saída:")
    t.wait_for(re.compile(r"^\s*RL +\S+ V²/Hz", re.M))
    screen = t.text()
    assert "Ruído no nó 3, fonte Z1, 27.00 °C" in screen
    out_rms = re.search(r"na saída: +(\S+) V rms", screen).group(1)
    in_rms = re.search(r"na entrada: +(\S+) V rms", screen).group(1)
    assert abs(number(out_rms) / totals["onoise_total"] - 1) < 1e-7
    assert abs(number(in_rms) / totals["inoise_total"] - 1) < 1e-7
    density = re.search(r"densidade na saída: +(\S+) V/√Hz", screen).group(1)
    assert abs(number(density) / float(at1[1]) - 1) < 1e-7
    # Each noisy element's share, largest first, summing to 100 %.
    shares = re.findall(r"^\s*(\S+) +(\S+) V²/Hz +(\S+) %", screen, re.M)
    assert sorted(name for name, _, _ in shares) == sorted(header[3:])
    for name, value, _ in shares:
        assert abs(number(value) / float(at1[header.index(name)]) - 1) < 1e-7
    values = [number(v) for _, v, _ in shares]
    assert values == sorted(values, reverse=True)
    assert abs(sum(float(p) for _, _, p in shares) - 100) < 0.02
    t.send("T\r")
    assert t.wait_exit() == 0
