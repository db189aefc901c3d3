"""Drives the real program step by step by name, for every end-to-end test: the netlist
named on the command line, the start questions with their answers, a menu command, a
graph key.  The questions' order and texts, and the keys' names, are written here once;
a test says only what it answers differently from the defaults:

    t = term([kirvan_bin, "c.net"], cwd=str(tmp_path))
    accept_netlist(t)
    to_menu(t, node="2")
    menu_command(t, "A")
"""
import re
import time

# The questions between the netlist and the first graph, in the order the program asks
# them: (name, the start of the question's text, whether one key answers it).
QUESTIONS = (
    ("segments", "Maximo de segmentos no grafico", False),
    ("hertz", "Freqüências em Hertz?", True),
    ("linear", "Escala linear?", True),
    ("resolution", "Resoluçäo inicial (1-16):", False),
    ("start", "Freqüência inicial:", False),
    ("end", "Freqüência final:", False),
    ("max_gain", "Ganho máximo (dB):", False),
    ("min_gain", "Ganho mínimo (dB):", False),
    ("node", "Nó de saída inicial:", False),
)
NAMES = tuple(name for name, _, _ in QUESTIONS)

# The graph screen's keys by what they do (arrows and Esc by the harness's key names).
GRAPH_KEYS = {
    "zoom_in": "A", "zoom_out": "R", "gain_in": "+", "gain_out": "-",
    "right": "right", "left": "left", "up": "up", "down": "down",
    "resolution": "X", "next_node": ">", "previous_node": "<",
    "grid": "G", "phase": "F", "cursor": " ", "sweep_up": "M", "sweep_down": "N",
    "leave": "esc",
}

MENU_PROMPT = re.compile(r"^- Terminar\n#", re.M)


def settle(t, quiet=0.3, limit=10.0):
    """Reads output until the program has written nothing for `quiet` seconds: a graph
    pass has run to its end and the program waits for a key."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        before = len(t.raw)
        t.pump(quiet)
        if len(t.raw) == before:
            return
    raise AssertionError("the program never went quiet")


def accept_netlist(t, name=None):
    """At the netlist prompt (its default `name`, when given, checked), Enter; waits for
    the first start question."""
    t.wait_for("ou ?: " + name if name else "Arquivo com a descri")
    t.send("\r")
    t.wait_for(QUESTIONS[0][1])


def _answer(one_key, given):
    return "\r" if given is None else given if one_key else given + "\r"


def _from(first):
    return QUESTIONS[NAMES.index(first):]


def start_keys(first="segments", **answers):
    """The keys that answer the start questions in order from the one named first: a
    named one with its answer (a yes/no question with its letter alone, any other with
    the text and Enter), the others with Enter, which keeps the default shown."""
    unknown = set(answers) - set(n for n, _, _ in _from(first))
    assert not unknown, f"no start question named {unknown} from {first} on"
    return "".join(_answer(one_key, answers.get(name)) for name, _, one_key in _from(first))


def answer_start(t, wait=False, first="segments", **answers):
    """Answers the start questions (see start_keys): typed ahead at once, or with
    wait=True each once its question shows."""
    keys = start_keys(first, **answers)
    if not wait:
        t.send(keys)
        return
    for name, question, one_key in _from(first):
        t.wait_for(question)
        t.send(_answer(one_key, answers.get(name)))


def to_graph(t, **answers):
    """The start questions answered, then the first graph pass run to its end."""
    answer_start(t, **answers)
    settle(t)


def to_menu(t, node=None, **answers):
    """The first graph, then Esc: at the menu's prompt.  The output node may come first
    and alone, as typed ("2", or "2\\r" with the Enter that is added anyway)."""
    if node is not None:
        answers["node"] = node.rstrip("\r")
    to_graph(t, **answers)
    assert not t.find(QUESTIONS[-1][1] + " " + answers.get("node", "") + "\n"), t.text()
    graph_key(t, "leave")
    t.wait_for(MENU_PROMPT)


def menu_command(t, letter):
    t.send(letter)


def graph_key(t, name, times=1):
    key = GRAPH_KEYS[name]
    if len(key) > 1:
        t.key(key, times=times)
    else:
        t.send(key * times)


def terminate(t):
    """From the menu's prompt: T, the confirmation kept, and a clean exit."""
    menu_command(t, "T")
    t.wait_for("Terminar? (S)")
    t.send("\r")
    assert t.wait_exit() == 0
