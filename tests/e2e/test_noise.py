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
    t.wait_for("Temperatura (°C): 2.7E+1")
    t.send("\r")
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


def test_key_w_draws_what_noise_with_plot_draws(kirvan_bin, tmp_path):
    """The graph screen with W pressed shows, pixel for pixel, the picture of --noise with
    --plot: the output noise density in its own colour; the cursor reads it in a line of
    its own; W again gives the plain frame back."""
    import shutil
    from harness import Term
    from png_frames import Frame
    from test_scripted import open_menu, wait_file

    shutil.copy(EXAMPLE, tmp_path / "butter5.net")
    shots = tmp_path / "shots"
    shots.mkdir()
    with Term([kirvan_bin, "butter5.net"], cwd=str(tmp_path), snapshots=shots) as t:
        open_menu(t)
        wait_file(t, shots / "0001.png")
        t.send("W")
        wait_file(t, shots / "0002.png")
        t.send(" ")
        wait_file(t, shots / "0003.png")
        t.wait_for("n: ")  # the text presenter writes the box's texts as characters
        assert "V/√Hz" in t.text()
        t.send(" ")
        t.send("W")
        wait_file(t, shots / "0005.png")
        t.key("esc")
        t.wait_for("Terminar")
        t.send("T")
        t.wait_for("Terminar?")
        t.send("\r")
        assert t.wait_exit() == 0
    picture = tmp_path / "scripted.png"
    r = subprocess.run([kirvan_bin, "--noise", "/dev/null", "--plot", picture, "--node", "3", tmp_path / "butter5.net"],
                       capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert picture.read_bytes() == (shots / "0002.png").read_bytes()
    assert (shots / "0005.png").read_bytes() == (shots / "0001.png").read_bytes()
    frame = Frame(picture)
    magenta = sum(1 for y in range(frame.height) for x in range(frame.width) if frame.rgb(x, y) == (0xFF, 0x55, 0xFF))
    assert magenta > 300
