"""The analysis menu as a user drives it: the real program in an 80 x 25 terminal."""
import math
import pathlib
import re
import shutil

import pytest

from driver import accept_netlist, menu_command, settle, to_graph, to_menu

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "butter5.net"

LOW_PASS = "2\r\nV1 1 0 1\r\nR1 1 2 1000\r\nC1 2 0 1e-3\r\n"
# Singular at s = 0: node 1 reaches the rest only through C1.
SERIES_C = "2\r\nI1 0 1 1\r\nC1 1 2 1\r\nR1 2 0 1\r\n"
OTA = "2\r\nV1 1 0 1\r\nG1 2 0 1 0 1\r\nR1 2 0 1\r\n"

# The classic lines; the commands beyond them stand from column 42 of the first five.
MENU = [
    "- mudar escala Horizontal".ljust(41) + "- B medidas: pico, bordas, Q, 0 dB",
    "- mudar escala Vertical".ljust(41) + "- D sensibilidade a cada valor",
    "- Análise em freqüência especificada".ljust(41) + "- J tolerâncias e Monte Carlo",
    "- Mudar parâmetros do circuito".ljust(41) + "- Z pólos e zeros, mapa do plano s",
    "- Varrer Parâmetro do circuito".ljust(41) + "- W ruído: total, densidade, fontes",
    "- mudar parâmetros de Otas",
    "- máximas tensöes Nodais",
    "- máXimas tensöes nas entradas dos otas",
    "- Gráficos de resposta em freqüência",
    "- Salvar últimas curvas como referência",
    "- Comandos diretos do gráfico",
    "- Imprimir tabela",
    "- Reiniciar",
    "- Terminar",
    "#",
]


def butterworth_output(w):
    """Node 3 of examples/butter5.net at s = jw, by the impedances of its ladder: the 1 V
    source behind 1 ohm, C1 to the ground, L2, C3, L4, then C5 and RL."""
    s = 1j * w
    z3 = 1 / (1 / 1.0 + s * 0.618034)
    za = s * 1.618034 + z3
    z2 = 1 / (s * 2 + 1 / za)
    zb = s * 1.618034 + z2
    z1 = 1 / (s * 0.618034 + 1 / zb)
    v1 = z1 / (1 + z1)
    return v1 * (z2 / zb) * (z3 / za)


def start(term, tmp_path, netlist_text=None):
    """The program started with a netlist named on the command line, the name accepted
    at the prompt; returns the terminal at the segment question."""
    if netlist_text is None:
        shutil.copy(EXAMPLE, tmp_path / "butter5.net")
        name = "butter5.net"
    else:
        (tmp_path / "circ.net").write_bytes(netlist_text.encode("latin-1"))
        name = "circ.net"
    t = term([term.kirvan, name], cwd=str(tmp_path))
    accept_netlist(t)
    return t


def answer(t, *answers):
    """Types each answer and Enter, waiting for the next question to show."""
    for a in answers:
        t.send(a + "\r" if len(a) != 1 or a.isdigit() else a)
        settle(t, 0.05)


def menu_rows(t):
    lines = t.lines()
    end = max(i for i, l in enumerate(lines) if l == "#")
    return lines[:end + 1]




@pytest.fixture
def kterm(term, kirvan_bin):
    term.kirvan = kirvan_bin
    return term


def test_typical_use_from_the_command_line_to_terminate(kterm, tmp_path):
    t = start(kterm, tmp_path)
    # The listing of the reader above the first question.
    assert t.find("Descriçäo do circuito:")
    assert t.find("Número de variáveis independentes: 3")
    to_graph(t, node="3")
    # The graph replaced the text screen (drawn by the text presenter here).
    assert t.picture_cells() > 200, t.text()
    t.send("A")       # zoom in: 0.2 .. 1
    settle(t)
    t.send("X")       # refine: resolution 2 -> 1, every point now computed
    settle(t)
    t.send(" ")       # the cursor, three points on, and back out of it
    settle(t)
    t.key("right", times=3)
    settle(t)
    t.key("esc")      # leaves the cursor only
    settle(t)
    assert not t.find("- Terminar")
    t.key("esc")      # leaves the graph
    t.wait_for("- Terminar")
    assert menu_rows(t) == MENU
    assert t.colour(16, 1) == "brightyellow"   # the H of "Horizontal"
    assert t.colour(15, 1) == "white"
    for row, letter in enumerate("BDJZW", start=1):
        assert t.cell(44, row).data == letter and t.colour(44, row) == "brightyellow", (row, t.text())

    t.send("I")
    t.wait_for("Nome do arquivo: butter5.ana")
    t.send("\r")
    t.wait_for("Escrevendo arquivo butter5.ana...")
    t.wait_for(re.compile(r"Escrevendo arquivo butter5\.ana\.\.\.\n#"))
    table = (tmp_path / "butter5.ana").read_bytes().decode("latin-1")
    lines = table.split("\r\n")
    assert lines[0] == "KirVan - Versao 3.1 de 23/03/2004 - Rede: butter5; No: 3"
    assert lines[1] == ""
    assert lines[2] == "  Freq.(rad/s)     Modulo(dB)    Fase(graus)     Parte real    Parte imag."
    assert lines[-2:] == ["", ""]  # the closing empty line, then the end of the file
    rows = lines[3:-2]
    assert len(rows) == 321  # after "X" every point of the zoomed axis was computed
    sign = None
    for i, row in enumerate(rows):
        f, gain, phase, re_, im = (float(x) for x in row.split())
        expected_f = 0.2 * 5 ** (i / 320)  # 0.2 .. sqrt(0.2 * 5), the zoomed axis
        assert f == pytest.approx(expected_f, abs=6e-10), i
        v = butterworth_output(expected_f)
        if sign is None:  # the source's polarity decides the sign of every value
            sign = 1 if v.real * re_ > 0 else -1
        v *= sign
        assert re_ == pytest.approx(v.real, abs=1e-9), i
        assert im == pytest.approx(v.imag, abs=1e-9), i
        assert gain == pytest.approx(20 * math.log10(abs(v)), abs=1e-8), i
        assert phase == pytest.approx(math.degrees(math.atan2(im, re_)), abs=1e-6), i

    t.send("T")
    t.wait_for("Terminar? (S)")
    t.send("\r")
    assert t.wait_exit() == 0
    assert t.find("--//--")


def test_restart_offers_the_answers_given_before(kterm, tmp_path):
    t = start(kterm, tmp_path)
    for a in ["128\r", "S", "N", "4\r", "0.1\r", "10\r", "0\r", "-80\r", "2\r"]:
        t.send(a)
    settle(t)
    t.key("esc")
    t.wait_for("- Terminar")
    t.send("R")
    t.wait_for("Arquivo com a descri")
    assert t.find("ou ?: butter5.net")
    t.send("\r")
    t.wait_for("Maximo de segmentos no grafico (64-640): 128")
    expected = [
        "Freqüências em Hertz? (S)",
        "Escala linear? (N)",
        "Resoluçäo inicial (1-16): 4",
        "Freqüência inicial: 1E-1",
        "Freqüência final: 1E+1",
        "Ganho máximo (dB): 0",
        "Ganho mínimo (dB): -8E+1",
        "Nó de saída inicial: 2",
    ]
    for text in expected:
        t.send("\r")
        t.wait_for(text)
    t.send("\r")
    settle(t)
    t.key("esc")
    t.wait_for("- Terminar")
    t.send("T")
    t.send("\r")
    assert t.wait_exit() == 0


def test_save_shows_the_erase_line_and_erase_takes_it_away(kterm, tmp_path):
    t = start(kterm, tmp_path)
    to_menu(t)
    t.send("S")
    t.wait_for("* Referência salva")
    t.send("G")
    settle(t)
    t.key("esc")
    t.wait_for("- Terminar")
    with_ref = MENU[:10] + ["- Eliminar referência"] + MENU[10:]
    assert menu_rows(t) == with_ref
    assert t.colour(3, 11) == "brightyellow" and t.colour(4, 11) == "white"
    t.send("E")
    t.wait_for("* Referência eliminada")
    t.send("G")
    settle(t)
    t.key("esc")
    t.wait_for("- Terminar")
    assert menu_rows(t) == MENU
    t.send("t")
    t.send("\r")
    assert t.wait_exit() == 0


def test_frequency_analysis_in_hertz_and_a_singular_system(kterm, tmp_path):
    t = start(kterm, tmp_path, SERIES_C)
    to_menu(t, node="2")
    t.send("A")
    t.wait_for("Freqüência complexa em rad/s:")
    t.send("0\r0\r")
    t.wait_for(re.compile(r"Tensöes nodais:\n\* Sistema singular\n#"))
    # In Hz: 1 A through C1 = 1 F at 1 Hz and R1 = 1 ohm.
    menu_command(t, "H")
    to_graph(t, hertz="S", node="2")
    t.key("esc")
    t.wait_for("- Terminar")
    t.send("a")
    t.wait_for("Freqüência complexa em Hz:")
    t.send("0\r1\r")
    t.wait_for("No:  2:   1.00000000000  0.00000000000j")
    assert t.find("No:  1:   1.00000000000 -0.15915494309j")
    t.send("T\r")
    assert t.wait_exit() == 0


def test_a_sweep_stepped_from_the_graph(kterm, tmp_path):
    t = start(kterm, tmp_path, LOW_PASS)
    to_menu(t, node="2")
    t.send("P")
    t.wait_for("V1: ")
    t.send("\r")
    t.wait_for("R1: 1 (a) 2 (b) R:1E+3")
    t.send("V")
    t.wait_for("Varrer R (1E+3)? (N)")
    t.send("S")
    t.wait_for("Variaçäo percentual a cada incremento: 5")
    t.send("\r")
    t.wait_for("Use as teclas Maior e meNor para variar R")
    t.send("G")
    settle(t)
    t.send("M")
    settle(t)
    t.send("N")
    settle(t)
    t.key("esc")
    t.wait_for("- Terminar")
    t.send("M")
    t.wait_for("V1: ")
    t.send("\r")
    t.wait_for("R1: 1 (a) 2 (b) R:9.975E+2")  # 1000 -> 1050 -> 997.5
    t.key("esc")
    t.send("T\r")
    assert t.wait_exit() == 0


def test_ota_parameters_with_yes_and_no(kterm, tmp_path):
    t = start(kterm, tmp_path, OTA)
    to_menu(t, node="2")
    t.send("X")
    t.wait_for("   G1; Nós  1, 0: Máximo=   1.00000 em    0.20000 rad/s")
    t.send("O")
    t.wait_for(" Gin: 0")
    t.send("\r\r\r\r")
    t.wait_for('Mudar Wp e Wz "default" de todos os OTAs? (N)')
    t.send("N")
    t.wait_for(re.compile(r'OTAs\? \(N\) N\n#'))
    # No point is computed any more: the levels are 0 at 0 until the next graph.
    t.send("N")
    t.wait_for("No:  2: Máximo=   0.00000 em    0.00000 rad/s")
    t.send("O\r\r\r\rS")
    t.wait_for(" Wp: 1")
    t.send("2\r3\r")
    t.wait_for(re.compile(r" Wz: 3\n#"))
    t.send("O\r\r\r\r")
    t.wait_for('OTAs? (S)')  # the last answer is the next default
    t.send("\r\r\r")
    t.send("T\r")
    assert t.wait_exit() == 0


def test_maximum_levels_of_nodes_and_ota_inputs(kterm, tmp_path):
    t = start(kterm, tmp_path, OTA)
    to_menu(t, node="2")
    t.send("N")
    # Both nodes are at magnitude 1 at every point: the tie keeps the lowest point.
    t.wait_for("No:  1: Máximo=   1.00000 em    0.20000 rad/s")
    assert t.find("No:  2: Máximo=   1.00000 em    0.20000 rad/s")
    _, row = t.find("No:  1: Máximo=")
    assert t.colour(6, row) == "brightyellow" and t.colour(4, row) == "white"
    t.send("x")
    t.wait_for("Máximos níveis de sinal em entrada de OTAs:")
    t.wait_for("   G1; Nós  1, 0: Máximo=   1.00000 em    0.20000 rad/s")
    t.send("T\r")
    assert t.wait_exit() == 0


def test_a_table_that_cannot_be_written_is_reported_and_the_menu_goes_on(kterm, tmp_path):
    t = start(kterm, tmp_path, LOW_PASS)
    to_menu(t, node="2")
    t.send("I")
    t.wait_for("Nome do arquivo: circ.ana")
    t.send("nada/t.ana\r")
    t.wait_for("* Näo foi possível escrever nada/t.ana: a pasta näo existe")
    t.wait_for(re.compile(r"a pasta näo existe\n#"))
    assert not (tmp_path / "nada").exists()
    t.send("I\r")  # the default name still works
    t.wait_for(re.compile(r"Escrevendo arquivo circ\.ana\.\.\.\n#"))
    assert (tmp_path / "circ.ana").read_bytes().startswith(b"KirVan - Versao 3.1 de 23/03/2004 - Rede: circ; No: 2\r\n")
    t.send("T\r")
    assert t.wait_exit() == 0


def test_a_folder_without_write_permission_is_reported(kterm):
    import os
    import tempfile
    # A folder the program may read but not write in; as root that takes another user.
    base = pathlib.Path(tempfile.mkdtemp(prefix="kvperm"))
    try:
        os.chmod(base, 0o755)
        (base / "circ.net").write_bytes(LOW_PASS.encode("latin-1"))
        (base / "circ.ana").write_bytes(b"tabela anterior\r\n")
        os.chmod(base / "circ.ana", 0o644)
        os.chmod(base, 0o555)
        argv = [kterm.kirvan, "circ.net"]
        if os.geteuid() == 0:
            argv = ["/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + argv
        t = kterm(argv, cwd=str(base))
        accept_netlist(t)
        to_menu(t, node="2")
        t.send("I\r")
        t.wait_for(re.compile(r"\* Näo foi possível escrever circ\.ana: acesso negado\n#"))
        assert (base / "circ.ana").read_bytes() == b"tabela anterior\r\n"
        t.send("T\r")
        assert t.wait_exit() == 0
    finally:
        os.chmod(base, 0o755)
        shutil.rmtree(base)


def test_the_new_commands_on_the_menu_screen_run_from_it(kterm, tmp_path):
    """Each command the second column names answers its own letter."""
    t = start(kterm, tmp_path)
    to_menu(t, node="3")
    t.send("B")
    t.wait_for("Nível abaixo do pico (dB)")
    t.send("\r")
    t.wait_for(re.compile(r"^#", re.M))
    t.send("Z")
    t.wait_for("Mapa do plano s? (N)")
    assert t.find("Pólos do circuito")
    t.send("\r")
    t.wait_for(re.compile(r"Mapa do plano s\? \(N\) N\n#"))
    t.send("T\r")
    assert t.wait_exit() == 0
