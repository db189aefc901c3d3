"""The native format as the manual page and the README give it: every kind's example line
reads as its kind, the two documents agree, the polarities they state hold on circuits
whose node voltages are known in closed form, and the netlist help screen points to
the manual."""
import pathlib
import re
import subprocess

import pytest

from test_prompts import interrupt, settle, start

ROOT = pathlib.Path(__file__).resolve().parents[2]


def manual_examples():
    """{kind letter: (its line's words, its example)} from the NETLIST FORMAT section."""
    page = (ROOT / "docs" / "kirvan.1").read_text()
    section = page[page.index(".SH NETLIST FORMAT"):page.index(".SH ENVIRONMENT")]
    found = {}
    for m in re.finditer(r"^\.B (\w) \\fI([^\n]*?)\\fR\n(.*?)(?=^\.TP|^\.PP)", section, re.M | re.S):
        example = re.search(r"^\.br\n\\fB(.*?)\\fR", m.group(3), re.M)
        found[m.group(1)] = (m.group(2).replace("\\-", "-").split(), example.group(1).replace("\\-", "-"))
    return found


def readme_examples():
    text = (ROOT / "README.md").read_text()
    found = {}
    for examples in re.findall(r"^\| [^|]* \| (?:`[^`]*`(?:, )?)+ \| ((?:`[^`]*`(?:, )?)+) \|$", text, re.M):
        for example in re.findall(r"`([^`]*)`", examples):
            found[example[0]] = example
    return found


def run_at(tmp_path, netlist, s="0,1"):
    (tmp_path / "n.net").write_text(netlist)
    r = subprocess.run([KIRVAN, "--at", s, "n.net"], cwd=tmp_path, capture_output=True, text=True, timeout=60)
    return r


@pytest.fixture(autouse=True)
def binary(kirvan_bin):
    global KIRVAN
    KIRVAN = kirvan_bin


def test_every_kind_is_in_the_manual_with_an_example_the_readme_shares():
    manual = manual_examples()
    assert sorted(manual) == sorted("RCLXVZIAOEFGHYNKQMUT")
    readme = readme_examples()
    for kind, (_, example) in manual.items():
        assert readme.get(kind) == example, (kind, example, readme.get(kind))


# Terminals per kind, as the reader takes them: the manual's line names that many first.
TERMINALS = dict(R=2, C=2, L=2, X=2, V=2, Z=2, I=2, A=3, O=3, E=4, F=4, G=4, H=4, Y=4, N=4, K=4, Q=3, M=3, U=3, T=3)


def test_every_example_reads_with_as_many_values_as_its_line_names(tmp_path):
    for kind, (words, example) in manual_examples().items():
        fields = example.split()
        assert fields[0][0] == kind and len(fields[0]) <= 5, example
        assert len(fields) - 1 <= len(words) and len(fields) - 1 >= TERMINALS[kind], (words, example)
        top = max(int(f) for f in fields[1:1 + TERMINALS[kind]])
        # every node to the ground and to the next through 1 ohm, so that any kind alone
        # solves (an ideal op amp needs its feedback)
        loads = "".join(f"RG{k} {k} 0 1\nRC{k} {k} {k + 1} 1\n" for k in range(1, top))
        loads += f"RG{top} {top} 0 1\n"
        r = run_at(tmp_path, f"{top}\n{example}\n{loads}")
        assert r.returncode == 0, (example, r.stderr)


def voltage(stdout, node):
    m = re.search(rf"^No:\s+{node}:\s+(\S+)\s+(\S+)j$", stdout, re.M)
    return complex(float(m.group(1)), float(m.group(2)))


# Each documented polarity on a circuit solved by hand: (netlist, node, its voltage at s = j).
POLARITIES = [
    ("V: a is +", "1\nV1 1 0 1\nR1 1 0 1\n", 1, 1),
    ("Z: the second terminal is +, 2 V behind 1 ohm into 1 ohm", "1\nZ1 0 1 1 2\nR1 1 0 1\n", 1, 1),
    ("Z: Vr is 1 when left off", "1\nZ1 0 1 1\nR1 1 0 1\n", 1, 0.5),
    ("I: out of the source into I-", "1\nI1 0 1 1\nR1 1 0 1\n", 1, 1),
    ("A: inverting input first; GB/s = -j at s = j, behind 1 ohm into 1 ohm", "2\nV1 1 0 1\nA1 0 1 2 1 1\nR2 2 0 1\n",
     2, -0.5j),
    ("E: output pair first", "2\nV1 1 0 1\nE1 2 0 1 0 2\nR2 2 0 1\n", 2, 2),
    ("F: 1 A from i+ into i-, twice that into I-", "3\nV1 1 0 1\nR1 1 3 1\nF1 0 2 3 0 2\nR2 2 0 1\n", 2, 2),
    ("G: Gm (v(V+) - v(V-)) into I-", "2\nV1 1 0 1\nG1 0 2 1 0 1\nR2 2 0 1\n", 2, 1),
    ("H: Rm times the current from i+ into i-", "3\nV1 1 0 1\nR1 1 3 1\nH1 2 0 3 0 5\nR2 2 0 1\n", 2, 5),
    ("K: 1/(s Lw) v(21, 22) from 11 through it to 12, -j at s = j", "2\nV1 1 0 1\nK1 2 0 1 0 1\nR2 2 0 1\n", 2, 1j),
]


@pytest.mark.parametrize("what,netlist,node,expected", POLARITIES, ids=[p[0] for p in POLARITIES])
def test_the_stated_polarities_hold(tmp_path, what, netlist, node, expected):
    r = run_at(tmp_path, netlist)
    assert r.returncode == 0, r.stderr
    assert abs(voltage(r.stdout, node) - expected) < 1e-9, r.stdout


def test_the_help_screen_points_to_the_manual(term, kirvan_bin, tmp_path):
    t = start(term, kirvan_bin, tmp_path, "nada")
    t.send("?\r")
    t.wait_for("Máscara para diretório")
    settle(t)
    _, row = t.find("man kirvan")
    assert t.line(row) == "A linha de cada componente, com exemplos: man kirvan (NETLIST FORMAT)."
    column = t.line(row).index("man kirvan") + 1
    assert t.colour(column, row) == "brightyellow"
    interrupt(t)
