"""Tab at the netlist prompt completes a file or folder name from what is typed; a
second Tab lists the names that fit in the listing's layout and asks again."""
import pathlib
import shutil

from test_prompts import QUESTION, interrupt, rows_with, settle, start

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "butter5.net"


def folder(base):
    shutil.copy(EXAMPLE, base / "filtro_passa_baixas.net")
    shutil.copy(EXAMPLE, base / "filtro2.net")
    (base / "notas.txt").write_text("x\n")
    (base / "circuitos").mkdir()
    shutil.copy(EXAMPLE, base / "circuitos" / "escada.net")


def field(t):
    """The text after the last question on the screen."""
    row = rows_with_prefix(t, QUESTION)[-1]
    return t.line(row)[len(QUESTION):]


def rows_with_prefix(t, prefix):
    return [i for i, line in enumerate(t.lines(), 1) if line.startswith(prefix)]


def test_a_unique_name_is_completed_and_opens(term, kirvan_bin, tmp_path):
    folder(tmp_path)
    t = start(term, kirvan_bin, tmp_path, "nada")
    t.send("no\t")  # the first key replaces the default, then Tab
    t.wait_until(lambda: field(t) == "notas.txt", what="notas.txt")
    interrupt(t)


def test_a_folder_gets_its_slash_and_the_name_inside_it_after(term, kirvan_bin, tmp_path):
    folder(tmp_path)
    t = start(term, kirvan_bin, tmp_path, "nada")
    t.send("ci\t")
    t.wait_until(lambda: field(t) == "circuitos/", what="the folder")
    t.send("e\t")
    t.wait_until(lambda: field(t) == "circuitos/escada.net", what="the name in it")
    t.send("\r")
    t.wait_for("Número de nós: 3")


def test_several_names_complete_as_far_as_they_agree_and_a_second_tab_lists_them(term, kirvan_bin, tmp_path):
    folder(tmp_path)
    t = start(term, kirvan_bin, tmp_path, "nada")
    first = rows_with_prefix(t, QUESTION)[-1]
    t.send("f\t")
    t.wait_until(lambda: field(t) == "filtro", what="the common part")
    assert rows_with_prefix(t, QUESTION) == [first]  # one Tab lists nothing
    t.send("\t")
    t.wait_until(lambda: len(rows_with_prefix(t, QUESTION)) == 2, what="the question again")
    settle(t)
    lines = t.lines()
    assert lines[first - 1] == QUESTION + "filtro"
    # as "?" lists them: cells of 13, a long name in two, right-aligned
    assert lines[first:first + 3] == ["", "  filtro2.net" + "filtro_passa_baixas.net".rjust(26), ""], lines
    assert field(t) == "filtro"
    t.send("2\t\r")  # typing goes on after the completed part
    t.wait_for("Número de nós: 3")


def test_other_keys_are_unchanged_and_tab_without_a_match_changes_nothing(term, kirvan_bin, tmp_path):
    folder(tmp_path)
    t = start(term, kirvan_bin, tmp_path, "nada")
    t.send("zz\t\t")
    settle(t)
    assert field(t) == "zz" and len(rows_with_prefix(t, QUESTION)) == 1
    t.send("\r")
    t.wait_for("* Arquivo zz.net inexistente.")
    interrupt(t)
