"""When the poles and zeros cannot be listed, the reason given is the one that holds:
a circuit that solves at every s tried is never called singular."""
import subprocess

import pytest

# Solves at every s (a resistive path from every node to the ground; values 60 decades
# apart), yet the search's pencil cannot be factored at its scale.
WIDE = "4\nV1 1 0 1\nR1 2 1 1e30\nR2 3 0 1e30\nR3 4 3 1e30\nC4 2 3 1e30\nL5 3 2 1e30\nC6 4 1 1e-30\nC7 3 2 1e30\n"
# Node 2 is reached by nothing: singular at every s.
FLOATING = "2\nV1 1 0 1\nR1 1 0 1\n"

SEARCH_FAILED = (
    "A busca de pólos näo alcança esta escala",
    "A contagem das raízes no circuito näo confere com as encontradas",
)


def run(kirvan_bin, tmp_path, netlist, *args):
    (tmp_path / "c.net").write_text(netlist)
    return subprocess.run([kirvan_bin, *args, str(tmp_path / "c.net")], capture_output=True, timeout=60)


def test_a_circuit_that_solves_is_not_called_singular(kirvan_bin, tmp_path):
    for s in ("0.71,0.29", "-1.37,2.11", "0,1", "1e30,1e30", "3e-31,2e-31"):
        assert run(kirvan_bin, tmp_path, WIDE, "--at", s).returncode == 0, s
    r = run(kirvan_bin, tmp_path, WIDE, "--poles", "-", "--node", "4")
    message = r.stderr.decode()
    assert "singular" not in message
    # Listed, or refused saying which part of the search failed.
    assert r.returncode == 0 or (r.returncode == 1 and any(m in message for m in SEARCH_FAILED)), message


@pytest.mark.parametrize("options", [["--poles", "-"], ["--poles", "-", "--node", "1"]])
def test_a_circuit_singular_everywhere_says_so(kirvan_bin, tmp_path, options):
    r = run(kirvan_bin, tmp_path, FLOATING, *options)
    assert r.returncode == 1
    assert "Sistema singular em todos os pontos s que a busca tentou" in r.stderr.decode()
