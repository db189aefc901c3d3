"""Start-up as a user sees it: the banner, the netlist question, the ways out."""
import pathlib

from harness import Term

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "butter5.net"


def banner_top(t):
    t.wait_for("Arquivo com a descri")
    found = t.find("╔")
    assert found, "no banner:\n" + t.text()
    return found[1]


def test_banner_box_title_credit_and_version(kirvan_bin):
    with Term([kirvan_bin]) as t:
        top = banner_top(t)
        assert t.line(top) == "╔" + "═" * 39 + "╗"
        middle = t.line(top + 1)
        assert middle == "║Kirchhoff e nós: respostas de vanguarda║"
        assert t.line(top + 2) == "╚" + "═" * 39 + "╝"
        assert "Kirvan" in t.line(top + 3)
        assert t.line(top + 4) == "Versäo 3.1 de 23/03/2004 - Precisäo extendida - Modo real"
        for col in (1, 20, 41):
            assert t.colour(col, top) == "brightyellow"
            assert t.colour(col, top + 2) == "brightyellow"
        # both bars and the syllables "Kir" and "van" highlighted, the rest normal
        van = middle.index("vanguarda") + 1
        highlighted = {1, 2, 3, 4, van, van + 1, van + 2, 41}
        for col in range(1, 42):
            want = "brightyellow" if col in highlighted else "white"
            assert t.colour(col, top + 1) == want, (col, middle[col - 1])
        assert t.colour(1, top + 3) == "white"
        assert t.colour(1, top + 4) == "white"
        t.key("ctrl-c")
        assert t.wait_exit() == 255


def test_netlist_name_from_the_command_line_is_offered(kirvan_bin):
    with Term([kirvan_bin, "butter5.net"], cwd=str(EXAMPLE.parent)) as t:
        t.wait_for("butter5.net")
        _, row = t.find("Arquivo com a descri")
        assert t.line(row).endswith("ou ?: butter5.net")
        t.key("ctrl-c")
        assert t.wait_exit() == 255
        assert t.find("Interrompido")


def test_an_invalid_graphics_mode_stops_at_start_with_exit_code_1(kirvan_bin):
    with Term([kirvan_bin, "x.net", "9", "7"]) as t:
        t.wait_for("Toque uma tecla...")
        assert t.find("Erro: "), t.text()
        assert t.colour(t.find("Erro: ")[0], t.find("Erro: ")[1]) == "brightyellow"
        assert not t.find("Arquivo com a descri")
        t.send("x")
        assert t.wait_exit() == 1
