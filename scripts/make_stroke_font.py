#!/usr/bin/env python3
"""Builds src/picture/stroke_font.cpp, the small stroked font of the graphics device.

The strokes come from the Hershey simplex roman font (Debian's hershey-fonts-data,
public domain, futural.jhf), the tau and the micro sign from its simplex Greek (greek.jhf),
the degree sign from its lower-case mathematics (mathlow.jhf).  The plus and minus signs are narrowed to the width of a
digit so that numbers set tight, and the accented letters of code page 437 are built
from their base letter and an accent drawn here.

Capitals are only seven pixels tall at the size the program writes with, so the strokes
are fitted to that pixel grid here: vertices snapped, each stroke traced with the
device's own line rule, stair-step corners of curves cut (an "o" becomes an oval, not a
box), small dots made single pixels, and the trace written back as straight runs.  A few
glyphs that stay ambiguous at that size are drawn here in pixels instead.  The
device draws the runs with its line routine, so at size 4 every glyph is exactly the
fitted one; other sizes scale it.  Advances are whole pixels at that size too.  A text's
top corner is one row above its capitals, as a character cell has room for accents, so
a text written on a frame's edge does not touch it.

Run once:  python3 scripts/make_stroke_font.py > src/picture/stroke_font.cpp
"""
import math
import sys

SOURCE = "/usr/share/hershey-fonts/futural.jhf"
GREEK = "/usr/share/hershey-fonts/greek.jhf"
MATH = "/usr/share/hershey-fonts/mathlow.jhf"
PEN_UP = -128
BASELINE = 21          # y of the baseline, cap top at 0
TOP_MARGIN = 1         # blank row between a text's top corner and its capitals
X_NUM, X_DEN = 5, 16   # Hershey units to pixels at size 4, across
Y_NUM, Y_DEN = 2, 7    # and down (capitals 21 units: 7 pixel rows)


def read_jhf(path):
    """Glyphs of a .jhf file in order: (left, right, strokes), strokes as lists of (x, y)."""
    text = open(path, encoding="ascii").read().split("\n")
    records, current = [], ""
    for line in text:
        if not line.strip():
            continue
        # A record may continue on further lines; the vertex count tells where it ends.
        if current:
            current += line
        else:
            current = line
        count = int(current[5:8])
        if len(current) - 8 >= 2 * count:
            records.append(current)
            current = ""
    glyphs = []
    for rec in records:
        count = int(rec[5:8])
        data = rec[8:8 + 2 * count]
        left, right = ord(data[0]) - ord("R"), ord(data[1]) - ord("R")
        strokes, stroke = [], []
        for i in range(2, len(data), 2):
            pair = data[i:i + 2]
            if pair == " R":
                if stroke:
                    strokes.append(stroke)
                stroke = []
            else:
                stroke.append((ord(pair[0]) - ord("R"), ord(pair[1]) - ord("R")))
        if stroke:
            strokes.append(stroke)
        glyphs.append((left, right, strokes))
    return glyphs


# Accents in pixels around the letter's middle column c = 0, over a lower-case letter
# (its top at row 2); over capitals they stand two rows higher.
ACCENTS = {
    "acute": [[(0, 1), (1, 0)]],
    "grave": [[(-1, 0), (0, 1)]],
    "circumflex": [[(-1, 1), (0, 0), (1, 1)]],
    "diaeresis": [[(-1, 0)], [(1, 0)]],
    "tilde": [[(-2, 1), (-1, 0), (0, 1), (1, 0)]],
    "ring": [[(0, -1), (1, 0), (0, 1), (-1, 0), (0, -1)]],
    "cedilla": [[(0, 7)]],
}
UPPER_LIFT = -2

# Glyphs drawn here in pixels, where the fitted Hershey shape is hard to tell from
# another letter at seven rows: a two-storey "a", an "e" open at the lower right, an
# "s" with a clear middle, an "8" of two loops, a "U" and "u" with straight sides (the
# fitted round bottom reads as a "V").
DRAWN = {
    "U": [[(1, 0), (1, 5), (2, 6), (5, 6), (6, 5), (6, 0)]],
    "u": [[(1, 2), (1, 5), (2, 6), (4, 6), (5, 5)], [(5, 2), (5, 6)]],
    "a": [[(2, 2), (4, 2), (5, 3), (5, 6), (2, 6), (1, 5), (2, 4), (5, 4)]],
    "e": [[(1, 4), (5, 4), (5, 3), (4, 2), (2, 2), (1, 3), (1, 5), (2, 6), (5, 6)]],
    "s": [[(5, 2), (2, 2), (1, 3), (2, 4), (4, 4), (5, 5), (4, 6), (1, 6)]],
    "8": [[(2, 0), (4, 0), (5, 1), (5, 2), (4, 3), (2, 3), (1, 2), (1, 1), (2, 0)],
          [(4, 3), (5, 4), (5, 5), (4, 6), (2, 6), (1, 5), (1, 4), (2, 3)]],
    # The noise densities' unit, V/√Hz: a radical over the letters' height.
    "√": [[(0, 4), (1, 4), (3, 6), (5, 0), (7, 0)]],
}

# CP437 letters built from a base letter and an accent.
COMPOSED = {
    "Ç": ("C", "cedilla"), "ü": ("u", "diaeresis"), "é": ("e", "acute"),
    "â": ("a", "circumflex"), "ä": ("a", "diaeresis"), "à": ("a", "grave"),
    "å": ("a", "ring"), "ç": ("c", "cedilla"), "ê": ("e", "circumflex"),
    "ë": ("e", "diaeresis"), "è": ("e", "grave"), "ï": ("ı", "diaeresis"),
    "î": ("ı", "circumflex"), "ì": ("ı", "grave"), "Ä": ("A", "diaeresis"),
    "Å": ("A", "ring"), "É": ("E", "acute"), "ô": ("o", "circumflex"),
    "ö": ("o", "diaeresis"), "ò": ("o", "grave"), "û": ("u", "circumflex"),
    "ù": ("u", "grave"), "ÿ": ("y", "diaeresis"), "Ö": ("O", "diaeresis"),
    "Ü": ("U", "diaeresis"), "á": ("a", "acute"), "í": ("ı", "acute"),
    "ó": ("o", "acute"), "ú": ("u", "acute"), "ñ": ("n", "tilde"), "Ñ": ("N", "tilde"),
}


def snap(x, y):
    """Hershey point (x from the glyph's left edge, y from the cap top) to a pixel.  All
    that hangs below the baseline takes one row, so that lines of text 8 pixels apart
    keep a blank row between them."""
    row = int(math.floor((y * Y_NUM * 2 + Y_DEN) / (2 * Y_DEN)))
    if y > BASELINE:
        row = 7
    return int(math.floor((x * X_NUM * 2 + X_DEN) / (2 * X_DEN))), row


def trace(a, b):
    """Pixels of the line a-b by the device's rule (steps along the longer axis, the other
    coordinate rounded with halves away from a)."""
    (x1, y1), (x2, y2) = a, b
    dx, dy = x2 - x1, y2 - y1
    n = max(abs(dx), abs(dy))
    out = []
    for i in range(n + 1):
        def along(d):
            if n == 0:
                return 0
            v = (2 * i * abs(d) + n) // (2 * n)
            return -v if d < 0 else v
        out.append((x1 + along(dx), y1 + along(dy)))
    return out


def fit(stroke):
    """A stroke in pixels: its trace with stair-step corners cut, as straight runs."""
    pts = [snap(x, y) for x, y in stroke]
    chain = [pts[0]]
    for a, b in zip(pts, pts[1:]):
        for p in trace(a, b)[1:]:
            if p != chain[-1]:
                chain.append(p)
    closed = len(chain) > 2 and chain[0] == chain[-1]
    if closed:
        chain.pop()
    ys = [y for _, y in stroke]
    if max(ys) - min(ys) <= 2 and max(x for x, _ in stroke) - min(x for x, _ in stroke) <= 2:
        # A dot: one pixel, on the baseline when it is the dot of a period or a colon.
        x, y = snap(sum(x for x, _ in stroke) / len(stroke), sum(ys) / len(ys))
        if BASELINE - 6 <= max(ys) <= BASELINE:
            y = snap(0, BASELINE)[1]
        return [(round(x), y)]
    # Cut a corner pixel whose neighbours along the chain touch diagonally.
    changed = True
    while changed and len(chain) > 3:
        changed = False
        n = len(chain)
        for i in range(n if closed else n - 1):
            if not closed and i == 0:
                continue
            p, q, r = chain[i - 1], chain[i], chain[(i + 1) % n]
            if abs(p[0] - r[0]) == 1 and abs(p[1] - r[1]) == 1 and \
                    abs(p[0] - q[0]) + abs(p[1] - q[1]) == 1 and abs(r[0] - q[0]) + abs(r[1] - q[1]) == 1:
                del chain[i]
                changed = True
                break
    if closed:
        chain.append(chain[0])
    # Straight runs: keep the pixels where the step direction changes.
    runs = [chain[0]]
    for i in range(1, len(chain) - 1):
        d1 = (chain[i][0] - chain[i - 1][0], chain[i][1] - chain[i - 1][1])
        d2 = (chain[i + 1][0] - chain[i][0], chain[i + 1][1] - chain[i][1])
        if d1 != d2:
            runs.append(chain[i])
    if len(chain) > 1:
        runs.append(chain[-1])
    return runs


def main():
    source = read_jhf(SOURCE)
    if len(source) < 95:
        sys.exit("unexpected glyph count in " + SOURCE)
    glyph = {chr(32 + i): g for i, g in enumerate(source[:95])}
    digit = glyph["0"][1] - glyph["0"][0]
    # Plus and minus as wide as a digit, the plus as tall as it is wide on the pixel grid.
    glyph["-"] = (-(digit - 2) // 2, (digit - 2) // 2, [[(-6, 0), (6, 0)]])
    glyph["+"] = (-(digit - 2) // 2, (digit - 2) // 2, [[(0, -8), (0, 5)], [(-6, 0), (6, 0)]])
    left, right, strokes = glyph["i"]
    glyph["ı"] = (left, right, strokes[1:])  # the stem without its dot
    # The group delay's letter, from the simplex Greek font, whose letters stand where
    # their Latin names would (t for tau).
    greek = read_jhf(GREEK)
    glyph["τ"] = greek[ord("t") - 32]
    glyph["µ"] = greek[ord("m") - 32]
    # The degree sign is the small circle at the top of the mathematics font's grave.
    glyph["°"] = read_jhf(MATH)[ord("`") - 32]
    glyph["√"] = (0, 0, [])  # drawn by hand (DRAWN)

    # Every glyph fitted to pixels: (advance in Hershey units, strokes in pixels).
    fitted = {}
    for ch, (left, right, strokes) in glyph.items():
        shape = DRAWN.get(ch) or [fit([(x - left, y + 12) for x, y in s]) for s in strokes]
        fitted[ch] = (right - left, shape)
    for letter, (base, accent) in COMPOSED.items():
        advance, shape = fitted[base]
        xs = [x for s in shape for x, _ in s]
        centre = (min(xs) + max(xs)) // 2
        lift = UPPER_LIFT if base.isupper() and accent != "cedilla" else 0
        if base == "ı" and accent != "cedilla":
            lift = -1  # a blank row above the stem, or "í" reads as a tall "l"
        drop = 0
        if accent == "cedilla":
            drop = max(y for s in shape for _, y in s) - 6  # under the letter's bottom row
        extra = [[(x + centre, y + lift + drop) for x, y in s] for s in ACCENTS[accent]]
        fitted[letter] = (advance, shape + extra)

    # Advances in whole pixels, with at least one blank column after every glyph's ink, so
    # that neighbours never touch however the text is put together.
    for ch, (advance, shape) in list(fitted.items()):
        width = (advance * X_NUM * 2 + X_DEN) // (2 * X_DEN)
        xs = [x for s in shape for x, _ in s]
        if xs:
            left, right = min(xs), max(xs)
            shift = min(left, max(0, right - (width - 2)))
            shape = [[(x - shift, y) for x, y in s] for s in shape]
            width = max(width, right - shift + 2)
        fitted[ch] = (width, shape)

    points, table = [], []
    for code in range(256):
        ch = bytes([code]).decode("cp437") if code >= 0x80 else chr(code)
        if ch not in fitted:
            table.append((0, 0, 0))
            continue
        advance, shape = fitted[ch]
        offset = len(points) // 2
        for n, s in enumerate(shape):
            if n:
                points += [PEN_UP, PEN_UP]
            for x, y in s:
                points += [x, y + TOP_MARGIN]
        table.append((offset, len(points) // 2 - offset, advance))

    out = sys.stdout
    out.write("// Generated by scripts/make_stroke_font.py from the Hershey simplex roman font\n")
    out.write("// (Debian hershey-fonts-data, public domain).  Regenerate rather than edit.\n")
    out.write('#include "picture/stroke_font.hpp"\n\nnamespace picture::stroke_font {\n\n')
    out.write("const std::int8_t points[] = {\n")
    for i in range(0, len(points), 16):
        out.write("    " + ", ".join(str(v) for v in points[i:i + 16]) + ",\n")
    out.write("};\n\nconst Glyph glyphs[256] = {\n")
    for code, (offset, count, advance) in enumerate(table):
        out.write("    {%d, %d, %d},  // %d\n" % (offset, count, advance, code))
    out.write("};\n\n}  // namespace picture::stroke_font\n")


main()
