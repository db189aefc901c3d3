"""The README's first screen: every command it shows runs as it says, on a copy of the
examples, the way a new user would type it."""
import pathlib
import re
import shutil
import subprocess

from driver import QUESTIONS, settle

ROOT = pathlib.Path(__file__).resolve().parents[2]
FIRST_SCREEN = (ROOT / "README.md").read_text(encoding="utf-8").splitlines()[:24]
COMMANDS = [l.strip() for l in FIRST_SCREEN if l.startswith("    kirvan ")]


def _examples(tmp_path):
    shutil.copytree(ROOT / "examples", tmp_path / "examples")


def test_first_screen_shows_a_deck_a_native_netlist_and_a_scripted_run():
    runs = [c.split("#")[0].split() for c in COMMANDS]
    assert any(r[-1].endswith(".cir") and len(r) == 2 for r in runs), COMMANDS
    assert any(r[-1].endswith(".net") and len(r) == 2 for r in runs), COMMANDS
    assert any(any(w.startswith("--") for w in r) for r in runs), COMMANDS
    assert any("man kirvan" in l for l in FIRST_SCREEN)


def test_scripted_commands_of_the_first_screen_write_what_they_name(kirvan_bin, tmp_path):
    _examples(tmp_path)
    for command in COMMANDS:
        words = command.split("#")[0].split()
        if not any(w.startswith("--") for w in words):
            continue
        r = subprocess.run([kirvan_bin, *words[1:]], cwd=tmp_path, capture_output=True, timeout=60)
        assert r.returncode == 0, (command, r.stderr)
        output = tmp_path / words[words.index("--plot") + 1]
        assert output.read_bytes().startswith(b"\x89PNG"), command


def test_interactive_commands_of_the_first_screen_reach_the_graph_as_told(kirvan_bin, term, tmp_path):
    _examples(tmp_path)
    for command in COMMANDS:
        words, _, comment = command.partition("#")
        words = words.split()
        if any(w.startswith("--") for w in words):
            continue
        told = re.search(r"Enter at each question(?:, (\S+) at the node)?", comment)
        assert told, command
        t = term([kirvan_bin, *words[1:]], cwd=str(tmp_path))
        t.wait_for("ou ?: " + words[-1])
        t.send("\r")
        # the listing pages with a key, then the start questions, answered as the README says
        t.wait_until(lambda: re.search(r"^Mais\.\.\.$|Maximo de segmentos", t.text(), re.M), what="listing")
        if re.search(r"^Mais\.\.\.$", t.text(), re.M):
            t.send("\r")
        for name, question, one_key in QUESTIONS:
            t.wait_for(question)
            t.send((told.group(1) if name == "node" and told.group(1) else "") + "\r")
        settle(t)
        node = told.group(1) or "1"
        if not node.isdigit():  # a deck's name: the graph shows its number, its column in the CSV
            header = subprocess.run([kirvan_bin, "--csv", "-", "--segments", "64", words[-1]], cwd=tmp_path,
                                    capture_output=True, timeout=60).stdout.decode().splitlines()[0].split(",")
            node = str(header.index(f"v({node})_re") // 2 + 1)
        assert t.find(f"No: {node}"), t.text()
        assert t.find(pathlib.Path(words[-1]).stem), t.text()
        t.close()
