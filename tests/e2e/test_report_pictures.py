"""Pictures for reports: the values along the axes in engineering notation, read from
the SVG's texts and strokes."""
import math
import pathlib
import re
import subprocess
import xml.etree.ElementTree as ET

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "butter5.net"
SVG = "{http://www.w3.org/2000/svg}"
PREFIXES = {-15: "f", -12: "p", -9: "n", -6: "µ", -3: "m", 0: "", 3: "k", 6: "M", 9: "G", 12: "T"}


def run(kirvan_bin, *args):
    return subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, timeout=60)


def decade_text(k):
    """10^k as a label reads: 1, 10, 100, 1k, 10k, ... 1m, 10m, 100m."""
    power = 3 * (k // 3)
    return "1" + "0" * (k - power) + PREFIXES[power]


def svg_texts(path):
    """(text, left, right, bottom) of every text of the picture."""
    out = []
    for t in ET.parse(path).getroot().iter(SVG + "text"):
        left = int(t.get("x"))
        out.append((t.text, left, left + int(t.get("textLength", 0)), int(t.get("y"))))
    return out


def assert_apart(texts):
    """No two texts share a pixel, none leaves the 640 x 480 picture."""
    for i, (a, l1, r1, y1) in enumerate(texts):
        assert 0 <= l1 and r1 <= 640 and 0 <= y1 - 8 and y1 <= 480, a
        for b, l2, r2, y2 in texts[i + 1:]:
            same_block = l1 == l2 and abs(y1 - y2) <= 12  # the name and node, one under the other
            assert same_block or not (l1 < r2 and l2 < r1 and abs(y1 - y2) < 8), (a, b)


@pytest.mark.parametrize("decades", [1, 2, 3, 6, 9, 12])
@pytest.mark.parametrize("start", [0, -6])
def test_every_decade_of_a_logarithmic_axis_is_labelled(kirvan_bin, tmp_path, decades, start):
    path = tmp_path / "x.svg"
    r = run(kirvan_bin, "--plot", path, "--hz", "--from", f"1e{start}", "--to", f"1e{start + decades}",
            "--node", 3, EXAMPLE)
    assert r.returncode == 0, r.stderr
    texts = svg_texts(path)
    bottom = max(y for *_, y in texts)
    row = sorted((left, text) for text, left, _, y in texts if y == bottom)
    names = [text for _, text in row]
    for k in range(start, start + decades + 1):
        assert decade_text(k) in names, (decade_text(k), names)
    assert "Hz" in names and names.count("Hz") == 1
    assert_apart(texts)
    # nothing in the old notations
    assert not any("E+" in t or "E-" in t or "e+" in t or " gr" in t for t, *_ in texts), names


def test_a_linear_axis_counts_in_steps_of_one_two_or_five(kirvan_bin, tmp_path):
    path = tmp_path / "x.svg"
    r = run(kirvan_bin, "--plot", path, "--hz", "--linear", "--from", 1000, "--to", 9000, "--min-db", -35,
            "--max-db", 5, "--node", 3, EXAMPLE)
    assert r.returncode == 0, r.stderr
    texts = svg_texts(path)
    bottom = max(y for *_, y in texts)
    row = [text for text, _, _, y in sorted(texts, key=lambda t: t[1]) if y == bottom]
    values = [float(t[:-1]) * 1000 for t in row if t.endswith("k")]
    steps = {round(b - a, 6) for a, b in zip(values, values[1:])}
    assert len(steps) == 1, row
    step = steps.pop()
    assert step / 10 ** math.floor(math.log10(step)) in (1, 2, 5), row
    assert values[0] >= 1000 and values[-1] <= 9000 and len(values) >= 4
    gains = {t for t, *_ in texts} & {"5", "0", "-5", "-10", "-15", "-20", "-25", "-30", "-35"}
    assert {"0", "-10", "-20", "-30"} <= gains, gains
    assert_apart(texts)


# A first-order RC low-pass of 1 kΩ and 1 µF, as a deck (hertz from its .ac) and natively.
RC_DECK = "rc\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1u\n.ac dec 8 10 10k\n.end\n"


def rc_gain(f_hz):
    """The closed form: 1 / (1 + jωRC)."""
    return 1 / (1 + 2j * math.pi * f_hz * 1e-3)


def csv_rows(text):
    import csv
    import io
    return list(csv.DictReader(io.StringIO(text)))


def test_csv_columns_say_their_unit_and_db_adds_ngspice_names(kirvan_bin, tmp_path):
    deck = tmp_path / "rc.cir"
    deck.write_text(RC_DECK)
    r = run(kirvan_bin, "--csv", "-", "--db", "--node", "out", deck)
    assert r.returncode == 0, r.stderr
    rows = csv_rows(r.stdout.decode())
    assert list(rows[0]) == ["f_hz", "v(out)_re", "v(out)_im", "vdb(out)", "vp(out)"]
    for row in rows:
        h = rc_gain(float(row["f_hz"]))
        assert abs(float(row["vdb(out)"]) - 20 * math.log10(abs(h))) < 1e-12
        assert abs(float(row["vp(out)"]) - math.degrees(math.atan2(h.imag, h.real))) < 1e-10
        assert abs(complex(float(row["v(out)_re"]), float(row["v(out)_im"])) - h) < 1e-14
    # at one complex frequency, columns by the unit in use
    at = run(kirvan_bin, "--csv", "-", "--at", "0,1000", "--node", "out,in", deck)
    assert at.stdout.decode().splitlines()[0] == "sigma_hz,omega_hz,v(out)_re,v(out)_im,v(in)_re,v(in)_im"
    native = tmp_path / "rc.net"
    native.write_text("2\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 1e-6\n")
    for options, head in ((["--at", "0,1000"], "sigma_rad_s,omega_rad_s"), (["--segments", 64], "w_rad_s"),
                          (["--segments", 64, "--hz"], "f_hz")):
        r = run(kirvan_bin, "--csv", "-", "--db", *options, native)
        assert r.returncode == 0, r.stderr
        assert r.stdout.decode().splitlines()[0] == head + ",v1_re,v1_im,v2_re,v2_im,vdb(1),vp(1),vdb(2),vp(2)"
    # a node that has no voltage is refused, as for the graph
    bad = run(kirvan_bin, "--csv", "-", "--node", "2,7", native)
    assert bad.returncode != 0 and bad.stdout == b""


def test_a_table_per_node_in_the_classic_format(kirvan_bin, tmp_path):
    one = {}
    for node in (3, 1):
        r = run(kirvan_bin, "--table", "-", "--node", node, "--segments", 64, EXAMPLE)
        assert r.returncode == 0 and f"No: {node}" in r.stdout.decode("latin-1").splitlines()[0]
        one[node] = r.stdout
    both = run(kirvan_bin, "--table", "-", "--node", "3,1", "--segments", 64, EXAMPLE)
    assert both.returncode == 0 and both.stdout == one[3] + one[1]


def rgb_pixels(path, *convert_options):
    """The picture's pixels as (r, g, b) triples, through ImageMagick."""
    data = subprocess.run(["convert", str(path), *convert_options, "-depth", "8", "rgb:-"], capture_output=True,
                          timeout=60, check=True).stdout
    return [tuple(data[k:k + 3]) for k in range(0, len(data), 3)]


def near(pixels, rgb, tolerance=60):
    return sum(1 for p in pixels if sum(abs(a - b) for a, b in zip(p, rgb)) <= tolerance)


def test_imagemagick_and_rsvg_draw_the_same_curves(kirvan_bin, tmp_path):
    svg = tmp_path / "x.svg"
    r = run(kirvan_bin, "--plot", svg, "--delay", "--node", 3, EXAMPLE)
    assert r.returncode == 0, r.stderr
    assert "clip" not in svg.read_text()
    by_rsvg = tmp_path / "rsvg.png"
    subprocess.run(["rsvg-convert", str(svg), "-o", str(by_rsvg)], check=True, timeout=60)
    delay = (0x55, 0xFF, 0xFF)  # the delay curve's light cyan
    counts = [near(rgb_pixels(svg), delay), near(rgb_pixels(by_rsvg), delay)]
    assert min(counts) > 300, counts
    assert max(counts) < 1.3 * min(counts), counts


def test_the_light_theme_and_a_size(kirvan_bin, tmp_path):
    svg = tmp_path / "light.svg"
    assert run(kirvan_bin, "--plot", svg, "--theme", "light", "--size", "800x600", "--node", 3, EXAMPLE).returncode == 0
    root = ET.parse(svg).getroot()
    assert (root.get("width"), root.get("height")) == ("800", "600")
    ground = root.find(SVG + "rect")
    assert ground.get("fill") == "#FFFFFF"
    strokes = {p.get("stroke") for p in root.iter(SVG + "polyline")}
    assert "#000000" in strokes and "#FFFFFF" not in strokes
    assert all(t.get("fill") != "#FFFFFF" for t in root.iter(SVG + "text"))
    png = tmp_path / "light.png"
    assert run(kirvan_bin, "--plot", png, "--theme", "light", "--node", 3, EXAMPLE).returncode == 0
    pixels = rgb_pixels(png)
    assert near(pixels, (255, 255, 255), 0) > 0.8 * len(pixels)
    # the dark theme is the classic picture, byte for byte
    classic, dark = tmp_path / "classic.png", tmp_path / "dark.png"
    run(kirvan_bin, "--plot", classic, "--node", 3, EXAMPLE)
    run(kirvan_bin, "--plot", dark, "--theme", "dark", "--node", 3, EXAMPLE)
    assert classic.read_bytes() == dark.read_bytes()
    # twice the size is every pixel of the classic picture doubled, lines kept crisp
    double = tmp_path / "double.png"
    assert run(kirvan_bin, "--plot", double, "--size", "1280x960", "--node", 3, EXAMPLE).returncode == 0
    assert rgb_pixels(double) == rgb_pixels(classic, "-scale", "200%")
    for bad in ("0x0", "800", "800x", "99999x10"):
        r = run(kirvan_bin, "--plot", tmp_path / "b.png", "--size", bad, EXAMPLE)
        assert r.returncode == 2 and b"--size" in r.stderr
    assert run(kirvan_bin, "--plot", tmp_path / "b.png", "--theme", "sepia", EXAMPLE).returncode == 2


def legend_and_curves(path):
    """The legend's entries as {text: fill}, and the polylines as (stroke, dotted, points)."""
    root = ET.parse(path).getroot()
    texts = {t.text: t.get("fill") for t in root.iter(SVG + "text")}
    curves = [(p.get("stroke"), p.get("stroke-dasharray") is not None, len(p.get("points").split()))
              for p in root.iter(SVG + "polyline")]
    return texts, curves


def drawn(curves, colour, dotted):
    """Whether a curve of that colour and style runs across the plot (a legend's sample is
    one segment, a curve hundreds)."""
    return sum(n for c, d, n in curves if c == colour and d == dotted) > 100


def test_several_nodes_each_in_its_colour_named_in_the_legend(kirvan_bin, tmp_path):
    path = tmp_path / "nodes.svg"
    r = run(kirvan_bin, "--plot", path, "--node", "3,2,1", EXAMPLE)
    assert r.returncode == 0, r.stderr
    texts, curves = legend_and_curves(path)
    colours = [texts.get(f"ganho No: {k}") for k in (3, 2, 1)]
    assert None not in colours and len(set(colours)) == 3, texts
    for c in colours:
        assert drawn(curves, c, False), (c, curves)
    # several nodes: their gains only, unless --phase
    assert not any(t.startswith("fase") for t in texts)
    assert not any(drawn(curves, c, True) for c in colours)
    assert_apart(svg_texts(path))
    r = run(kirvan_bin, "--plot", path, "--node", "3,2", "--phase", EXAMPLE)
    texts, curves = legend_and_curves(path)
    for k in (3, 2):
        assert drawn(curves, texts[f"fase No: {k}"], True)
    # one node keeps the classic phase, the delay and the envelope have entries of their own
    r = run(kirvan_bin, "--plot", path, "--node", 3, "--delay", "--monte-carlo", 20, "--tolerance", "C=5", EXAMPLE)
    assert r.returncode == 0, r.stderr
    texts, curves = legend_and_curves(path)
    assert {"ganho No: 3", "fase No: 3", "atraso No: 3", "Monte Carlo"} <= set(texts), texts
    assert drawn(curves, texts["atraso No: 3"], False) and drawn(curves, texts["Monte Carlo"], False)
    assert_apart(svg_texts(path))
    # a PNG of several nodes has its legend too; with one node and no labels it stays classic
    png = tmp_path / "nodes.png"
    assert run(kirvan_bin, "--plot", png, "--node", "3,1", EXAMPLE).returncode == 0
    classic = tmp_path / "classic.png"
    run(kirvan_bin, "--plot", classic, "--node", 3, EXAMPLE)
    assert png.read_bytes() != classic.read_bytes()


def test_a_pdf_is_the_svgs_picture(kirvan_bin, tmp_path):
    pdf, svg = tmp_path / "x.pdf", tmp_path / "x.svg"
    for path in (pdf, svg):
        r = run(kirvan_bin, "--plot", path, "--theme", "light", "--delay", "--node", 3, EXAMPLE)
        assert r.returncode == 0, r.stderr
    info = subprocess.run(["pdfinfo", str(pdf)], capture_output=True, text=True, timeout=60)
    assert info.returncode == 0, info.stderr
    assert "Pages:           1" in info.stdout and "butter5.net - No: 3" in info.stdout
    # 960 x 720 pixels at 96 per inch, as the SVG
    assert re.search(r"Page size: +720 x 540 pts", info.stdout), info.stdout
    subprocess.run(["pdftoppm", "-r", "96", "-png", "-singlefile", str(pdf), str(tmp_path / "pdf")], check=True,
                   timeout=60)
    subprocess.run(["rsvg-convert", str(svg), "-o", str(tmp_path / "svg.png")], check=True, timeout=60)
    by_pdf, by_svg = rgb_pixels(tmp_path / "pdf.png"), rgb_pixels(tmp_path / "svg.png")
    assert len(by_pdf) == len(by_svg) == 960 * 720
    delay = (0x00, 0x72, 0xB2)  # the light theme's blue
    counts = [near(by_pdf, delay), near(by_svg, delay)]
    assert min(counts) > 300 and max(counts) < 1.3 * min(counts), counts
    # the texts are text: the PDF's own text layer holds the values along the axes
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True, timeout=60).stdout
    for wanted in ("500m", "rad/s", "-90°", "atraso No: 3"):
        assert wanted in text, (wanted, text)


def test_a_decks_nodes_are_named_in_the_legend(kirvan_bin, tmp_path):
    path = tmp_path / "sk.svg"
    r = run(kirvan_bin, "--plot", path, "--node", "out,mid", ROOT / "examples" / "sallen_key.cir")
    assert r.returncode == 0, r.stderr
    texts, curves = legend_and_curves(path)
    assert drawn(curves, texts["ganho v(out)"], False) and drawn(curves, texts["ganho v(mid)"], False)


@pytest.mark.parametrize("options", [["--from", 1, "--to", 1.0000001], ["--linear", "--from", 1e6, "--to", 1.000001e6],
                                     ["--hz", "--from", 999, "--to", 1001], ["--from", 0.2, "--to", 0.21]])
def test_a_narrow_axis_writes_values_that_differ(kirvan_bin, tmp_path, options):
    path = tmp_path / "x.svg"
    assert run(kirvan_bin, "--plot", path, "--node", 3, *options, EXAMPLE).returncode == 0
    texts = svg_texts(path)
    bottom = max(y for *_, y in texts)
    row = [text for text, _, _, y in texts if y == bottom and text not in ("Hz", "rad/s")]
    assert len(row) >= 3 and len(set(row)) == len(row), row
    assert_apart(texts)


def test_the_text_screen_writes_every_value_in_its_own_cells(kirvan_bin, tmp_path):
    """With L on an 80 x 25 text screen each value is written whole where it was drawn:
    the frequencies on the last row, the gains in the margin, the legend's names."""
    import shutil
    from harness import Term
    from test_scripted import open_menu, wait_file

    shutil.copy(EXAMPLE, tmp_path / "butter5.net")
    shots = tmp_path / "shots"
    shots.mkdir()
    with Term([kirvan_bin, "butter5.net"], cwd=str(tmp_path), snapshots=shots, graphics="text") as t:
        open_menu(t)
        wait_file(t, shots / "0001.png")
        t.send("L")
        t.wait_for("ganho No: 3", timeout=10)
        t.pump(0.5)
        lines = t.lines()
        t.key("esc")
    assert [w for w in re.split(r"[\u2800-\u28ff\s]+", lines[-1]) if w] == ["200m", "500m", "1", "2", "5"], lines[-1]
    margin = [line[:8].strip() for line in lines]
    for gain in ("10", "0", "-10", "-20", "-30", "-40", "-50"):
        assert gain in margin, margin
    assert any("fase No: 3" in line for line in lines)
