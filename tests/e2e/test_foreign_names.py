"""Names with characters code page 437 lacks (€, ã, Á) reach the file system as they
are, whichever way they come in: the command line, the listing, or typed; what the
screen shows of them is "?", and a typed one that cannot be kept is refused."""
import pathlib
import re
import shutil
import subprocess

import pytest

from test_menu import settle, to_menu
from test_prompts import QUESTION, interrupt, listing_for, start

ROOT = pathlib.Path(__file__).resolve().parents[2]
FOLDER = "Área de Trabalho"
NET = "medidas€.net"


@pytest.fixture
def desk(tmp_path):
    (tmp_path / FOLDER).mkdir()
    shutil.copy(ROOT / "examples" / "butter5.net", tmp_path / FOLDER / NET)
    (tmp_path / "medidas.ana").write_bytes(b"outra tabela")
    (tmp_path / "rea de Trabalho").mkdir()   # what a dropped Á would name
    return tmp_path


def test_scripted_names_reach_the_file_system_as_given(kirvan_bin, desk):
    r = subprocess.run([kirvan_bin, "--table", "ção€.ana", "--node", "3", f"{FOLDER}/{NET}"], cwd=desk,
                       capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert (desk / "ção€.ana").read_bytes().startswith(b"KirVan - Versao")
    assert not (desk / "ço.ana").exists()
    assert (desk / "medidas.ana").read_bytes() == b"outra tabela"


def test_the_command_line_netlist_and_its_table(term, kirvan_bin, desk):
    t = term([kirvan_bin, f"{FOLDER}/{NET}"], cwd=str(desk))
    t.wait_for(QUESTION + "?rea de Trabalho/medidas?.net")
    t.send("\r")
    t.wait_for("Maximo de segmentos no grafico")
    to_menu(t, "3\r")
    t.send("I")
    t.wait_for("Nome do arquivo: ?rea de Trabalho/medidas?.ana")
    t.send("\r")
    t.wait_for(re.compile(r"Escrevendo arquivo \?rea de Trabalho/medidas\?\.ana\.\.\.\n#"))
    assert (desk / FOLDER / "medidas€.ana").read_bytes().startswith(b"KirVan - Versao")
    assert list((desk / "rea de Trabalho").iterdir()) == []


def test_a_typed_name_the_console_cannot_keep_is_refused(term, kirvan_bin, desk):
    t = term([kirvan_bin, f"{FOLDER}/{NET}"], cwd=str(desk))
    t.wait_for(QUESTION)
    t.send("\r")
    t.wait_for("Maximo de segmentos no grafico")
    to_menu(t, "3\r")
    t.send("I")
    t.wait_for("Nome do arquivo: ")
    t.send("ção.ana\r")
    t.wait_for("* O nome digitado tem caracteres que o console näo representa; use outro nome.")
    t.wait_for(re.compile(r"use outro nome\.\nNome do arquivo: ço\.ana"))
    assert not (desk / "ço.ana").exists()
    t.send("x.ana\r")
    t.wait_for(re.compile(r"Escrevendo arquivo x\.ana\.\.\.\n#"))
    assert (desk / "x.ana").exists() and not (desk / "ço.ana").exists()


def test_a_listed_name_opens_that_file(term, kirvan_bin, desk):
    t, rows = listing_for(term, kirvan_bin, desk / FOLDER, "*.net", 3)
    assert "medidas?.net" in rows[1]
    t.send("medidas?.net\r")
    t.wait_for("Maximo de segmentos no grafico")
    interrupt(t)
