"""Node names of a deck in any bytes: each node keeps its own name for matching and for
the CSV headers, the screens show what CP437 lacks as "?", and a shown form that stands
for two nodes is refused rather than taken for either."""
import subprocess

import pytest

# A divider of three equal resistors: the first named node is at 2/3 of the source,
# the second at 1/3, exactly.
DECK = b"t\nV1 in 0 AC 1\nR1 in %s 1k\nR2 %s %s 1k\nR3 %s 0 1k\n.end\n"

NAMES = [
    # (first node, second node, how the screens show them)
    ("日本".encode(), "中国".encode(), (b"??", b"??")),         # no CP437 form at all
    ("ñó".encode(), "ño".encode(), ("ñó".encode(), b"\xc3\xb1o")),  # CP437 has them
    ("a日".encode(), "a本".encode(), (b"a?", b"a?")),           # alike after the first letter
    (b"\xff", b"\xfe", (b"?", b"?")),                          # bytes that are no UTF-8
    ("Ωmega".encode(), "ωmega".encode(), ("Ωmega".encode(), b"?mega")),  # Ω is in CP437, ω not
]


def run(kirvan_bin, *args):
    return subprocess.run([kirvan_bin, *args], capture_output=True, timeout=60)


def deck(tmp_path, a, b):
    path = tmp_path / "names.cir"
    path.write_bytes(DECK % (a, a, b, b))
    return str(path)


def table_value(stdout):
    # The first row's real part: the node's voltage at the first frequency.
    return float(stdout.splitlines()[3].split()[3])


@pytest.mark.parametrize("a,b,shown", NAMES)
def test_each_name_keeps_its_own_node(kirvan_bin, tmp_path, a, b, shown):
    path = deck(tmp_path, a, b)
    csv = run(kirvan_bin, "--csv", "-", "--segments", "64", path)
    assert csv.returncode == 0, csv.stderr
    header = csv.stdout.splitlines()[0].split(b",")
    assert header == [b"w_rad_s", b"v(in)_re", b"v(in)_im", b"v(" + a + b")_re", b"v(" + a + b")_im",
                      b"v(" + b + b")_re", b"v(" + b + b")_im"]
    for name, value in ((a, 2 / 3), (b, 1 / 3)):
        r = run(kirvan_bin, "--table", "-", "--segments", "64", "--node", name, path)
        assert r.returncode == 0, r.stderr
        assert table_value(r.stdout) == pytest.approx(value, abs=1e-9)
    # The listing shows the names as CP437 can, "?" for the rest.
    listing = run(kirvan_bin, "--at", "0,1", path).stdout.splitlines()
    assert listing[1].startswith(b"No:  2 " + shown[0] + b":")
    assert listing[2].startswith(b"No:  3 " + shown[1] + b":")


@pytest.mark.parametrize("a,b,shown", [n for n in NAMES if n[2][0] == n[2][1]])
def test_a_shown_form_of_two_nodes_is_refused(kirvan_bin, tmp_path, a, b, shown):
    r = run(kirvan_bin, "--table", "-", "--node", shown[0], deck(tmp_path, a, b))
    assert r.returncode == 2 and r.stdout == b""
    assert "--node %s nomeia mais de um nó: [2] e [3]" % shown[0].decode() in r.stderr.decode()


def test_a_shown_form_of_one_node_names_it(kirvan_bin, tmp_path):
    path = deck(tmp_path, "Ωmega".encode(), "ωmega".encode())
    r = run(kirvan_bin, "--table", "-", "--segments", "64", "--node", "?mega", path)
    assert r.returncode == 0, r.stderr
    assert table_value(r.stdout) == pytest.approx(1 / 3, abs=1e-9)
