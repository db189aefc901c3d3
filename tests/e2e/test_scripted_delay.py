"""Scripted group delay and continuous phase: --delay adds them to --csv (and --at) for
the output node, exactly as the poles of the circuit give them; --table and the plain
--plot stay as they were; --unwrap, --labels and --delay change the picture."""
import cmath
import csv
import io
import math
import pathlib
import subprocess

import pytest
from ladders import butterworth_elements

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "butter5.net"


def run(kirvan_bin, *args):
    return subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, timeout=60)


def butterworth(tmp_path, n):
    """The doubly terminated Butterworth ladder of order n, with its exact values."""
    elements, node = butterworth_elements(n)
    lines = [f"{name} {a} {b} {value!r}" for name, a, b, value in elements]
    path = tmp_path / f"b{n}.net"
    path.write_text("\n".join([str(node), "Z1 0 1 1 1", *lines, f"RL {node} 0 1"]) + "\n")
    return path, node


def poles(n):
    return [cmath.exp(1j * math.pi * (2 * k + n - 1) / (2 * n)) for k in range(1, n + 1)]


def rows(text):
    return list(csv.DictReader(io.StringIO(text)))


@pytest.mark.parametrize("order", [5, 15])
def test_csv_delay_and_phase_are_the_closed_forms(kirvan_bin, tmp_path, order):
    net, out = butterworth(tmp_path, order)
    r = run(kirvan_bin, "--csv", "-", "--delay", "--node", out, "--segments", 640, "--from", 0.05, "--to", 20, net)
    assert r.returncode == 0, r.stderr
    table = rows(r.stdout.decode())
    assert len(table) == 641
    assert list(table[0])[-2:] == ["gd_s", "phase_deg"]
    previous = None
    for row in table:
        w = float(row["w_rad_s"])
        tau = sum(-p.real / abs(1j * w - p) ** 2 for p in poles(order))
        phase = -sum(cmath.phase(1j * w - p) for p in poles(order)) * 180 / math.pi
        # double precision on this side: the program's 80-bit values agree to its limit
        assert float(row["gd_s"]) == pytest.approx(tau, rel=1e-12)
        assert float(row["phase_deg"]) == pytest.approx(phase, abs=1e-9)
        if previous is not None:
            assert abs(float(row["phase_deg"]) - previous) < 180
        previous = float(row["phase_deg"])
    assert previous < -80 * order  # past the wrapped range, near -90 degrees a pole


def test_the_plain_outputs_do_not_change(kirvan_bin, tmp_path):
    base = ["--node", 3, "--segments", 64, EXAMPLE]
    plain = run(kirvan_bin, "--table", "-", *base).stdout
    assert run(kirvan_bin, "--table", "-", "--delay", *base).stdout == plain
    csv_plain = run(kirvan_bin, "--csv", "-", *base).stdout.decode().splitlines()
    csv_delay = run(kirvan_bin, "--csv", "-", "--delay", *base).stdout.decode().splitlines()
    # the same columns first, to the digit, then the two new ones
    for a, b in zip(csv_plain, csv_delay, strict=True):
        assert b.startswith(a + ",")
        assert b.count(",") == a.count(",") + 2


def test_at_gives_minus_the_real_part_of_the_log_derivative(kirvan_bin, tmp_path):
    net, out = butterworth(tmp_path, 5)
    s = complex(-0.1, 0.7)
    r = run(kirvan_bin, "--at", f"{s.real},{s.imag}", "--csv", "-", "--delay", "--node", out, net)
    assert r.returncode == 0, r.stderr
    row = rows(r.stdout.decode())[0]
    # V = 0.5/B5(s): V'/V = -sum 1/(s - p)
    assert float(row["gd_s"]) == pytest.approx(sum(1 / (s - p) for p in poles(5)).real, rel=1e-12)
    listing = run(kirvan_bin, "--at", "0,1", "--delay", "--node", out, net).stdout.decode()
    assert listing.splitlines()[:-1] == run(kirvan_bin, "--at", "0,1", "--node", out, net).stdout.decode().splitlines()
    assert listing.splitlines()[-1].startswith(f"Atraso de grupo no nó {out}:")


def test_a_zero_of_the_response_has_no_delay_rather_than_zero(kirvan_bin, tmp_path):
    # a tank of L = C = 1 in series: the output is exactly 0 at 1 rad/s, a point of the sweep
    net = tmp_path / "notch.net"
    net.write_text("2\nZ1 0 1 1 1\nC1 1 0 0.9\nL2 1 2 1\nC2 1 2 1\nC3 2 0 0.9\nRL 2 0 1\n")
    r = run(kirvan_bin, "--csv", "-", "--delay", "--node", 2, "--linear", "--from", 0.5, "--to", 1.5, "--segments", 64,
            net)
    assert r.returncode == 0, r.stderr
    table = rows(r.stdout.decode())
    at_zero = [row for row in table if float(row["w_rad_s"]) == 1.0]
    assert at_zero and at_zero[0]["gd_s"] == "nan" and at_zero[0]["phase_deg"] == "nan"
    others = [row for row in table if float(row["w_rad_s"]) != 1.0]
    assert all(math.isfinite(float(row["gd_s"])) and float(row["gd_s"]) != 0 for row in others)
    # past the zero the phase is half a turn up on what it was falling to
    k = table.index(at_zero[0])
    assert 90 < float(table[k + 1]["phase_deg"]) - float(table[k - 1]["phase_deg"]) < 270


def test_plot_options_change_the_picture_and_only_with_them(kirvan_bin, tmp_path):
    base = ["--node", 3, EXAMPLE]
    pictures = {}
    for name, extra in [("plain", []), ("delay", ["--delay"]), ("unwrap", ["--unwrap"]), ("labels", ["--labels"])]:
        path = tmp_path / f"{name}.png"
        assert run(kirvan_bin, "--plot", path, *extra, *base).returncode == 0
        pictures[name] = path.read_bytes()
    assert len(set(pictures.values())) == 4
    again = tmp_path / "again.png"
    run(kirvan_bin, "--plot", again, *base)
    assert again.read_bytes() == pictures["plain"]


def test_svg_plot_parses_and_carries_its_labels_as_text(kirvan_bin, tmp_path):
    import xml.etree.ElementTree as ET
    path = tmp_path / "butter5.svg"
    r = run(kirvan_bin, "--plot", path, "--delay", "--unwrap", "--node", 3, "--from", 0.05, "--to", 20, EXAMPLE)
    assert r.returncode == 0, r.stderr
    lint = subprocess.run(["xmllint", "--noout", str(path)], capture_output=True, text=True, timeout=60)
    assert lint.returncode == 0 and lint.stderr == "", lint.stderr
    ns = {"s": "http://www.w3.org/2000/svg"}
    root = ET.parse(path).getroot()
    assert root.get("version") == "1.1"
    assert root.find("s:title", ns).text == "butter5.net - No: 3"
    texts = {t.text for t in root.iter("{http://www.w3.org/2000/svg}text")}
    # the netlist's name, the values along the axes (always on) with their units, the
    # phase's degrees and the delay's seconds
    for wanted in ["butter5", "rad/s", "dB", "-20", "100m", "1", "10", "-90°", "-360°", "2 s"]:
        assert wanted in texts, (wanted, sorted(texts))
    # the curves as lines, the delay's in its own colour
    colours = {p.get("stroke") for p in root.iter("{http://www.w3.org/2000/svg}polyline")}
    assert "#55FFFF" in colours and "#FFFFFF" in colours
    # the PNG of the same run is the frame without the labels, as before
    png = tmp_path / "butter5.png"
    run(kirvan_bin, "--plot", png, "--delay", "--unwrap", "--node", 3, "--from", 0.05, "--to", 20, EXAMPLE)
    labelled = tmp_path / "labelled.png"
    run(kirvan_bin, "--plot", labelled, "--labels", "--delay", "--unwrap", "--node", 3, "--from", 0.05, "--to", 20,
        EXAMPLE)
    assert png.read_bytes() != labelled.read_bytes()


def test_keys_d_u_l_on_the_screen_draw_what_the_options_draw(kirvan_bin, tmp_path):
    """The graph screen with D, U and L pressed shows, pixel for pixel, the picture of
    --delay --unwrap --labels; the cursor then reads the delay in a line of its own."""
    import shutil
    from harness import Term
    from test_scripted import open_menu, wait_file

    shutil.copy(EXAMPLE, tmp_path / "butter5.net")
    shots = tmp_path / "shots"
    shots.mkdir()
    with Term([kirvan_bin, "butter5.net"], cwd=str(tmp_path), snapshots=shots) as t:
        open_menu(t)
        wait_file(t, shots / "0001.png")
        for n, key in enumerate("DUL", start=2):
            t.send(key)
            wait_file(t, shots / f"{n:04d}.png")
        t.send(" ")
        wait_file(t, shots / "0005.png")
        t.wait_for("τ:")  # the text presenter writes the box's texts as characters
        t.send(" ")
        t.key("esc")
        t.wait_for("Terminar")
        t.send("T")
        t.wait_for("Terminar?")
        t.send("\r")
        assert t.wait_exit() == 0
    picture = tmp_path / "scripted.png"
    r = run(kirvan_bin, "--plot", picture, "--node", 3, "--delay", "--unwrap", "--labels", tmp_path / "butter5.net")
    assert r.returncode == 0, r.stderr
    assert picture.read_bytes() == (shots / "0004.png").read_bytes()
    assert (shots / "0001.png").read_bytes() == run_plain_plot(kirvan_bin, tmp_path)


def run_plain_plot(kirvan_bin, tmp_path):
    picture = tmp_path / "plain.png"
    assert run(kirvan_bin, "--plot", picture, "--node", 3, tmp_path / "butter5.net").returncode == 0
    return picture.read_bytes()
