"""Answers refused with a reason: the line below a question says why and what it takes,
the question keeps its previous default, and the deck's node names stand for nodes."""
import pathlib
import re
import shutil
import subprocess

from driver import QUESTIONS, answer_start, settle, to_menu

ROOT = pathlib.Path(__file__).resolve().parents[2]
DECK = ROOT / "examples" / "sallen_key.cir"
NETLIST = ROOT / "examples" / "butter5.net"


def at_first_question(term, kirvan_bin, tmp_path, example):
    """The example's name accepted at the prompt, its listing paged: at the first question."""
    shutil.copy(example, tmp_path / example.name)
    t = term([kirvan_bin, example.name], cwd=str(tmp_path))
    t.wait_for("ou ?: ")
    t.send("\r")
    t.wait_until(lambda: re.search(r"^Mais\.\.\.$|Maximo de segmentos", t.text(), re.M), what="the listing")
    if re.search(r"^Mais\.\.\.$", t.text(), re.M):
        t.send("\r")
    t.wait_for(QUESTIONS[0][1])
    return t


def node_question_rows(t):
    return [i for i, l in enumerate(t.lines(), 1) if l.startswith(QUESTIONS[-1][1])]


def test_a_deck_node_name_at_the_node_question(term, kirvan_bin, tmp_path):
    t = at_first_question(term, kirvan_bin, tmp_path, DECK)
    answer_start(t, wait=True, node="OUT")  # in any case, as --node takes it
    settle(t)
    assert t.find("No: 5"), t.text()


def test_a_word_no_node_is_named_refused_with_the_choices_and_the_default_kept(term, kirvan_bin, tmp_path):
    t = at_first_question(term, kirvan_bin, tmp_path, DECK)
    answer_start(t, wait=True)  # every default: the graph of node 1; back to the question with V
    settle(t)
    t.key("esc")
    t.wait_for("- Terminar")
    t.send("V\r\r")
    t.wait_for(QUESTIONS[-1][1] + " 1")
    t.send("saida\r")
    reason = "* Nem número nem nome: nós de 1 a 14, ou um nome: in, mid, out, X1.a, X1.b, ..."
    t.wait_for(reason)
    row = node_question_rows(t)[-1]
    assert t.line(row) == QUESTIONS[-1][1] + " 1"       # the previous default, not "saida"
    assert t.line(row + 1) == reason
    t.send("mid\r")
    settle(t)
    assert t.find("No: 2"), t.text()


def test_a_node_without_voltage_refused_with_the_range_and_the_default_kept(term, kirvan_bin, tmp_path):
    t = at_first_question(term, kirvan_bin, tmp_path, NETLIST)
    answer_start(t, wait=True, node="7")
    t.wait_for("* Saída inválida")
    t.wait_for("    nós de 1 a 3")
    # asked again with the previous default, 1, not the refused 7
    t.wait_for(re.compile(re.escape(QUESTIONS[-1][1]) + r" 1$", re.M))
    t.send("x\r")
    t.wait_for("* Número inválido: nós de 1 a 3")
    t.send("3\r")
    settle(t)
    assert t.find("No: 3"), t.text()


def test_monte_carlo_runs_beyond_the_old_integer_range_and_the_range_stated(term, kirvan_bin, tmp_path):
    t = at_first_question(term, kirvan_bin, tmp_path, NETLIST)
    to_menu(t, node="3")
    t.send("J")
    t.wait_for("vazio apaga):")
    t.send("R=1\r")
    t.wait_for("(N)")
    t.send("\r")
    t.wait_for("Número de rodadas (1-100000): 100")
    t.send("100001\r")
    _, row = t.wait_for("* Fora do intervalo: de 1 a 100000")
    assert t.line(row - 1) == "Número de rodadas (1-100000): 100"  # the default offered again
    t.send("40000\r")                                   # above 32767: taken
    t.wait_for("Semente: ")


def test_monte_carlo_option_takes_the_prompt_s_range_and_says_it(kirvan_bin):
    for runs in ("0", "100001", "x"):
        r = subprocess.run([kirvan_bin, "--csv", "-", "--monte-carlo", runs, "--tolerance", "R=1", str(NETLIST)],
                           capture_output=True, timeout=60)
        assert r.returncode == 2, runs
        assert "--monte-carlo espera de 1 a 100000 rodadas: " + runs in r.stderr.decode(), r.stderr
