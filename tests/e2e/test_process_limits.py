"""What the process meets from outside: a file size limit, closed standard descriptors,
a window said to be huge.  (Signals: test_signals_graph.py.)"""
import re
import subprocess

import pytest

from test_menu import to_menu
from test_signals_graph import circuit_dir  # noqa: F401 (fixture)


def no_temporaries(folder):
    return [p.name for p in folder.iterdir() if p.name.startswith(".kirvan-")] == []


def test_a_file_size_limit_is_a_failed_table_write(term, kirvan_bin, circuit_dir):
    (circuit_dir / "butter5.ana").write_bytes(b"tabela anterior\r\n")
    t = term(["/bin/sh", "-c", 'ulimit -f 8; exec "$@"', "sh", kirvan_bin, "butter5.net"], cwd=str(circuit_dir))
    t.wait_for("Arquivo com a descri")
    t.send("\r")
    t.wait_for("Maximo de segmentos no grafico")
    to_menu(t, "3\r")
    t.send("I")
    t.wait_for("Nome do arquivo: butter5.ana")
    t.send("\r")
    t.wait_for("Näo foi possível escrever butter5.ana: arquivo grande demais")
    t.wait_for(re.compile(r"arquivo grande demais\n#"))
    assert (circuit_dir / "butter5.ana").read_bytes() == b"tabela anterior\r\n"
    assert no_temporaries(circuit_dir)


@pytest.mark.parametrize("to", ["butter5.ana", "-"])
def test_a_file_size_limit_ends_a_scripted_run_with_the_reason(kirvan_bin, circuit_dir, to):
    (circuit_dir / "butter5.ana").write_bytes(b"tabela anterior\r\n")
    out = "butter5.ana" if to == "-" else "saida"
    r = subprocess.run(["/bin/sh", "-c", f'ulimit -f 8; exec "$@" > {out}', "sh", kirvan_bin, "--table", to,
                        "--node", "3", "butter5.net"], cwd=str(circuit_dir), capture_output=True, timeout=60)
    assert r.returncode == 1
    assert f"Näo foi possível escrever {to}: arquivo grande demais" in r.stderr.decode()
    if to != "-":
        assert (circuit_dir / "butter5.ana").read_bytes() == b"tabela anterior\r\n"
    assert no_temporaries(circuit_dir)


def test_without_a_terminal_on_input_the_interactive_program_says_so(kirvan_bin, circuit_dir):
    for stdin in ("<&-", "< /dev/null"):
        r = subprocess.run(["/bin/sh", "-c", f'exec "$@" {stdin}', "sh", kirvan_bin, "butter5.net"],
                           cwd=str(circuit_dir), capture_output=True, timeout=10)
        assert r.returncode == 1, stdin
        assert r.stderr.decode() == ("kirvan: a entrada padräo näo é um terminal; sem terminal, "
                                     "use as opçöes (kirvan --help)\n"), stdin
        assert r.stdout == b""


def test_closed_descriptors_take_nothing_meant_for_others(kirvan_bin, circuit_dir):
    # Standard input and output closed: the /dev/null put on them takes no output meant
    # for standard output, which fails as a closed one does, the reason on standard error.
    r = subprocess.run(["/bin/sh", "-c", 'exec "$@" >&- <&-', "sh", kirvan_bin, "--table", "t.ana", "--csv", "-",
                        "--node", "3", "butter5.net"], cwd=str(circuit_dir), capture_output=True, timeout=60)
    assert r.returncode == 1
    assert "a saída está fechada" in r.stderr.decode()


def test_a_huge_reported_window_gets_frames_of_bounded_size(term, kirvan_bin, circuit_dir):
    import fcntl
    import struct
    import termios
    t = term([kirvan_bin, "butter5.net"], cwd=str(circuit_dir), graphics="sixel")
    # 80 x 25 cells said to be 65535 x 65535 pixels, as a terminal may report.
    fcntl.ioctl(t.child.child_fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 65535, 65535))
    t.wait_for("Arquivo com a descri")
    t.send("\r")
    t.wait_for("Maximo de segmentos")
    t.send("\r" * 8 + "3\r")
    t.wait_until(lambda: any(k == "P" for k, _ in t.strings), timeout=20, what="a sixel frame")
    for kind, body in t.strings:
        if kind != "P":
            continue
        m = re.match(rb'9;1;0q"1;1;(\d+);(\d+)', body)
        assert m, body[:40]
        assert int(m.group(1)) <= 4096 and int(m.group(2)) <= 4096
    t.key("esc")
    t.wait_for("Terminar")
