"""The run-time error report as a user sees it: text mode, the message in high intensity,
an empty line, the exit code."""
import pytest

from driver import QUESTIONS, answer_start, graph_key, menu_command
from harness import Term


def through_questions(t):
    """Accepts every graph question's default, up to the first graph."""
    t.wait_for(QUESTIONS[0][1])
    answer_start(t)


CASES = [
    # netlist, what the user does after accepting it, exit code, message, the line after it
    ("2\nR1 1 2 1k\n", None, 106, "Formato numérico impróprio", "c.net:2: R1 1 2 1k"),
    ("1\nR1 1 0 0\n", through_questions, 200, "Divisäo por zero", ""),
    ("2\nN1 1 0 2 0 1e3000 1e3000 0.5\nR1 1 0 1\nR2 2 0 1\n", through_questions, 205, '"Overflow"', ""),
]


@pytest.mark.parametrize("netlist,then,code,message,where", CASES)
def test_report_in_text_mode_with_high_intensity(kirvan_bin, tmp_path, netlist, then, code, message, where):
    (tmp_path / "c.net").write_text(netlist)
    with Term([kirvan_bin, "c.net"], cwd=str(tmp_path)) as t:
        t.wait_for("ou ?: c.net")
        t.send("\r")
        if then:
            then(t)
        assert t.wait_exit(timeout=10) == code
        lines = [l for l in t.lines()]
        assert lines[0] == message, t.text()
        assert t.colour(1, 1) == "brightwhite"
        if where:
            assert lines[1] == where
            lines = lines[1:]
        assert all(l == "" for l in lines[1:])
        # the closing empty line stays: the shell's prompt comes below it
        assert t.cursor() == (1, 3 + bool(where))


def test_inductor_at_zero_frequency_from_command_a(kirvan_bin, tmp_path):
    (tmp_path / "c.net").write_text("1\nL1 1 0 1\nR1 1 0 1\nI1 0 1 1\n")
    with Term([kirvan_bin, "c.net"], cwd=str(tmp_path)) as t:
        t.wait_for("ou ?: c.net")
        t.send("\r")
        through_questions(t)
        graph_key(t, "leave")
        t.wait_for("Terminar")
        menu_command(t, "A")
        t.wait_for("Real")
        t.send("0\r")
        t.wait_for("Imag")
        t.send("0\r")
        assert t.wait_exit(timeout=10) == 207
        assert t.line(1) == "Operaçäo numérica inválida"
