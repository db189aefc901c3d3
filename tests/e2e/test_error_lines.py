"""A native netlist's error says where: after the classic message, one more line with
the file, the line number and the line, on the screen and in scripted errors, with the
classic exit codes."""
import subprocess

import pytest

# (netlist, exit code, the classic message, the line after it); the file is w.net.
CASES = [
    ("2\nV1 1 0 1\nR1 1 2 10k\nC1 2 0 1e-6\n", 106, "Formato numérico impróprio", "w.net:3: R1 1 2 10k"),
    ("2\nW1 1 0 1\n", 1, "Erro: Elemento desconhecido", "w.net:2: W1 1 0 1"),
    ("2\nV1 1 0 1\n* a low-pass\nR1 1 2 1\n", 1, "Erro: Elemento desconhecido", "w.net:3: * a low-pass"),
    # A value left off reads as 0, and the division by zero comes at the first solve.
    ("2\nV1 1 0 1\nR1 1 2\nC1 2 0 1e-6\n", 200, "Divisäo por zero", "w.net:3: R1 1 2"),
    ("2\nR1 1 3 1\n", 1, "Erro: Nó 3 fora do circuito no elemento R1", "w.net:2: R1 1 3 1"),
    ("2\nV1 1 0 1\nV2 1 0 2\nR1 1 2 1\n", 1, "Erro: Circuito inválido", "w.net:3: V2 1 0 2"),
    ("2\nV1 1 0 1\nR1 1 2 1e9999\n", 205, '"Overflow"', "w.net:3: R1 1 2 1e9999"),
    ("-1\nR1 1 0 1\n", 1, "Erro: Número de nós negativo: -1", "w.net:1: -1"),
]


@pytest.mark.parametrize("netlist,code,message,where", CASES)
def test_a_scripted_error_names_the_file_and_line(kirvan_bin, tmp_path, netlist, code, message, where):
    (tmp_path / "w.net").write_text(netlist)
    r = subprocess.run([kirvan_bin, "--at", "0,1", "w.net"], cwd=tmp_path, capture_output=True, timeout=30)
    assert r.returncode == code
    assert r.stdout == b""
    assert r.stderr.decode() == message + "\n" + where + "\n"


@pytest.mark.parametrize("netlist,code,message,where", [CASES[0], CASES[2], CASES[4]])
def test_the_screen_shows_the_line_under_the_message(term, kirvan_bin, tmp_path, netlist, code, message, where):
    (tmp_path / "w.net").write_text(netlist)
    t = term([kirvan_bin, "w.net"], cwd=str(tmp_path))
    t.wait_for("ou ?: w.net")
    t.send("\r")
    t.wait_for(where)
    _, row = t.find(message)
    assert t.line(row + 1) == where
    if code == 1:
        # The classic error stop: the key it waits for, then the end.
        assert t.line(row + 3) == "Toque uma tecla..."
        t.send("x")
    assert t.wait_exit() == code


def test_a_netlist_without_errors_shows_no_such_line(kirvan_bin, tmp_path):
    (tmp_path / "w.net").write_text("2\nV1 1 0 1\nR1 1 2 1\nC1 2 0 1\n")
    r = subprocess.run([kirvan_bin, "--at", "0,1", "w.net"], cwd=tmp_path, capture_output=True, timeout=30)
    assert r.returncode == 0 and r.stderr == b""
