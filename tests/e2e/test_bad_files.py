"""Netlists that are no good text file, and table files that cannot be written, through
the real binary, interactive and scripted: a directory, an unreadable file, binary
garbage, 100 MB files, a file that changes while it is read, a full disk.  Every run ends
on one of the program's roads with its own message, promptly and in bounded memory."""
import os
import pathlib
import random
import re
import shutil
import subprocess
import tempfile
import threading
import time

import pytest

from driver import answer_start
from harness import Term

QUESTION = "Arquivo com a descriçäo do circuito (.net) ou ?: "
LOW_PASS = b"2\r\nV1 1 0 1\r\nR1 1 2 1\r\nC1 2 0 1\r\n"
NOBODY = ["/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
RUNTIME_MESSAGES = {106: "Formato numérico impróprio", 200: "Divisäo por zero", 205: '"Overflow"',
                    207: "Operaçäo numérica inválida"}
HUGE = 100_000_000
WHERE = re.compile(r"^[\w.]+\.net:\d+: ")  # the line after an error's message
EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "butter5.net"


def run(binary, *args, cwd, user=()):
    return subprocess.run([*user, binary, *map(str, args)], cwd=str(cwd), capture_output=True, timeout=120)


@pytest.fixture(scope="module")
def small_run_kb(kirvan_bin, tmp_path_factory):
    """The peak memory of a run on the small bundled example: what the binary takes by
    itself (a sanitizer build takes several times a plain one), to which a huge netlist
    may add only a bounded buffer."""
    folder = tmp_path_factory.mktemp("small")
    shutil.copy(EXAMPLE, folder / "butter5.net")
    status, _, err, peak_kb = run_measured(kirvan_bin, "--table=-", "butter5.net", cwd=folder)
    assert status == 0, err
    return peak_kb


def run_measured(binary, *args, cwd):
    """Runs to the end; returns (exit code, stdout, stderr, peak resident kB)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen([binary, *map(str, args)], cwd=str(cwd), stdout=out, stderr=err)
        deadline = time.monotonic() + 120
        while True:
            pid, status, usage = os.wait4(p.pid, os.WNOHANG)
            if pid:
                break
            if time.monotonic() > deadline:
                p.kill()
                raise AssertionError("the program did not end")
            time.sleep(0.01)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return p.returncode, out.read(), err.read(), usage.ru_maxrss


def table_rows(stdout):
    return stdout.split(b"\r\n")[3:-2]


def shared_folder():
    """A folder another user can enter (pytest's own are closed to others)."""
    d = pathlib.Path(tempfile.mkdtemp(prefix="kvfiles"))
    os.chmod(d, 0o755)
    return d


@pytest.fixture
def folder():
    d = shared_folder()
    yield d
    for sub, _, _ in os.walk(d):
        os.chmod(sub, 0o755)  # folders a test closed
    shutil.rmtree(d, ignore_errors=True)


def as_other_user(kirvan_bin, cwd):
    """The prefix that drops root, when the program can run so; skips otherwise."""
    if os.geteuid() != 0:
        return []
    if not os.path.exists(NOBODY[0]):
        pytest.skip("no setpriv to drop root")
    probe = run(kirvan_bin, "--version", cwd=cwd, user=NOBODY)
    if probe.returncode != 0:
        pytest.skip("the binary cannot be run by another user from here")
    return NOBODY


def at_prompt(argv, cwd):
    t = Term(argv, cwd=str(cwd))
    t.wait_for(QUESTION)
    return t


def reader_end(t, timeout=30):
    """Drives the program from the accepted netlist to the reader's end: pages of the
    listing are turned; returns "read" at the segment question, "stop" at an error stop's
    key prompt, or the exit code of a run-time error (whose report is then checked)."""
    deadline = time.monotonic() + timeout
    while True:
        t.pump(0.05)
        text = t.text()
        shown = [l for l in t.lines() if l]
        if shown and shown[-1] == "Toque uma tecla...":
            return "stop"
        if re.search(r"Maximo de segmentos no grafico \(64-\d+\): \d+$", text, re.M):
            return "read"
        if shown and shown[-1] == "Mais...":
            before = len(t.raw)
            t.send("\r")
            t.wait_until(lambda: len(t.raw) > before, timeout=10, what="the next page")
            continue
        if not t.child.isalive() or time.monotonic() > deadline:
            code = t.wait_exit(timeout=5)
            assert code in RUNTIME_MESSAGES, (code, t.text())
            # The message, the line of the netlist where it lies (when it lies in one),
            # and the empty line.
            assert t.line(1) == RUNTIME_MESSAGES[code], t.text()
            assert t.line(2) == "" or WHERE.match(t.line(2)), t.text()
            return code


def finish(t, road):
    """Ends a run that reached road: the key of an error stop, or a break at the
    segment question.  Returns the exit code."""
    if road == "stop":
        t.send("x")
        return t.wait_exit()
    if road == "read":
        t.key("ctrl-c")
        return t.wait_exit()
    return road


def error_line(t):
    lines = t.lines()
    found = [k for k, l in enumerate(lines) if l.startswith("Erro: ")]
    assert len(found) == 1, t.text()
    return lines[found[0]], lines[found[0] + 1]


def same_error(stderr, message):
    """Standard error of a scripted run against the screen's error and the line after
    it: the same message, and the same file and line number (the line's own bytes are
    shown in each channel's way)."""
    lines = stderr.decode("utf-8").split("\n")
    shown, where = message
    assert lines[0] == shown
    if WHERE.match(where):
        assert lines[1].startswith(WHERE.match(where).group(0)), (lines, where)


# --- netlists that cannot be opened --------------------------------------------------

def make_directory(folder):
    (folder / "bad.net").mkdir()


def make_unreadable(folder):
    (folder / "bad.net").write_bytes(LOW_PASS)
    os.chmod(folder / "bad.net", 0)


def make_fifo(folder):
    os.mkfifo(folder / "bad.net")  # opening it to read must not wait for a writer


def make_device(folder):
    (folder / "bad.net").symlink_to("/dev/zero")  # endless, and no regular file


def make_dangling_link(folder):
    (folder / "bad.net").symlink_to(folder / "gone.net")


CANNOT_OPEN = [("directory", make_directory, False), ("unreadable", make_unreadable, True),
               ("fifo", make_fifo, False), ("device", make_device, False),
               ("dangling link", make_dangling_link, False)]


@pytest.mark.parametrize("make,other_user", [c[1:] for c in CANNOT_OPEN], ids=[c[0] for c in CANNOT_OPEN])
def test_a_netlist_that_cannot_be_opened_is_reported_and_asked_again(kirvan_bin, folder, make, other_user):
    make(folder)
    (folder / "ok.net").write_bytes(LOW_PASS)
    os.chmod(folder / "ok.net", 0o644)
    user = as_other_user(kirvan_bin, folder) if other_user else []
    with at_prompt([*user, kirvan_bin, "bad.net"], folder) as t:
        t.send("\r")
        t.wait_for("* Arquivo bad.net inexistente.")
        at = t.find("* Arquivo bad.net inexistente.")[1]
        assert t.colour(1, at) == "brightyellow" and t.colour(11, at) == "brightyellow"
        t.wait_until(lambda: t.line(at + 2) == QUESTION + "bad.net", what="the question again, same path")
        t.send("ok\r")
        assert reader_end(t) == "read"
        assert "* Arquivo ok.net inexistente." not in t.text()
        assert finish(t, "read") == 255
    r = run(kirvan_bin, "--table=-", "bad.net", cwd=folder, user=user)
    assert (r.returncode, r.stdout, r.stderr) == (1, b"", "Erro: Arquivo bad.net inexistente.\n".encode())


# --- binary garbage ------------------------------------------------------------------

GARBAGE = [
    ("random bytes", lambda rng: rng.randbytes(4096)),
    ("a node count, then random bytes", lambda rng: b"3\r\n" + rng.randbytes(4096)),
    ("an element, then random bytes", lambda rng: b"3\r\nR1 1 2 " + rng.randbytes(4096)),
    ("printable noise", lambda rng: bytes(rng.choice(b"RCLV0123 .e-\r\n") for _ in range(4096))),
    ("nul bytes after a circuit", lambda rng: LOW_PASS + bytes(4096)),
]


@pytest.mark.parametrize("seed", [1, 2, 3])
@pytest.mark.parametrize("what,make", GARBAGE, ids=[g[0] for g in GARBAGE])
def test_binary_garbage_ends_on_the_same_road_interactive_and_scripted(kirvan_bin, folder, what, make, seed):
    (folder / "g.net").write_bytes(make(random.Random(seed)))
    with at_prompt([kirvan_bin, "g.net"], folder) as t:
        t.send("\r")
        road = reader_end(t)
        message = error_line(t) if road == "stop" else None
        code = finish(t, road)
    r = run(kirvan_bin, "--table=-", "g.net", cwd=folder)
    if road == "stop":
        assert code == 1 and r.returncode == 1 and r.stdout == b""
        same_error(r.stderr, message)
    elif road == "read":
        # Read: a table, or the stops the sweep itself may reach.
        assert code == 255
        assert r.returncode in (0, 1, 200, 205, 207), r.stderr
        if r.returncode == 0:
            assert len(table_rows(r.stdout)) == 321
    else:
        assert r.returncode == code and r.stdout == b""
        assert r.stderr.decode("utf-8").split("\n")[0] == RUNTIME_MESSAGES[code]


# --- 100 MB --------------------------------------------------------------------------

def write_huge(path, head, fill):
    chunk = fill * (1 << 20)
    with open(path, "wb") as f:
        f.write(head)
        for _ in range(HUGE // len(chunk)):
            f.write(chunk)


HUGE_CASES = [
    # what, head, filler byte, exit code of the scripted table
    ("a circuit, then blanks", LOW_PASS, b" ", 0),
    ("a circuit, then line ends", LOW_PASS, b"\n", 0),
    ("one endless number", b"2\r\nR1 1 2 1\r\nC1 2 0 ", b"7", 106),
    ("one endless word", b"2\r\n", b"R", 106),  # a name of five, then a node index
]


@pytest.mark.parametrize("what,head,fill,code", HUGE_CASES, ids=[h[0] for h in HUGE_CASES])
def test_a_100_mb_netlist_ends_promptly_in_bounded_memory(kirvan_bin, folder, what, head, fill, code, small_run_kb):
    write_huge(folder / "h.net", head, fill)
    status, out, err, peak_kb = run_measured(kirvan_bin, "--table=-", "h.net", cwd=folder)
    assert status == code, err
    assert peak_kb < small_run_kb + 32 * 1024, (peak_kb, small_run_kb)  # the file is 100 MB
    if code == 0:
        assert len(table_rows(out)) == 321
    with at_prompt([kirvan_bin, "h.net"], folder) as t:
        t.send("\r")
        road = reader_end(t, timeout=60)
        assert road == {0: "read", 1: "stop", 106: 106}[code], t.text()
        finish(t, road)


def test_a_100_mb_netlist_of_garbage_ends_promptly(kirvan_bin, folder, small_run_kb):
    rng = random.Random(7)
    with open(folder / "h.net", "wb") as f:
        for _ in range(HUGE // (1 << 20)):
            f.write(rng.randbytes(1 << 20))
    status, out, err, peak_kb = run_measured(kirvan_bin, "--table=-", "h.net", cwd=folder)
    assert status in (1, 106), err
    assert peak_kb < small_run_kb + 32 * 1024, (peak_kb, small_run_kb)


# --- a netlist that changes while it is read -----------------------------------------

class Writer(threading.Thread):
    """Keeps changing a file for a while: appending, or cutting it short and writing it
    again."""

    def __init__(self, path, how, seconds=1.0):
        super().__init__(daemon=True)
        self.path, self.how, self.seconds = path, how, seconds

    def run(self):
        end = time.monotonic() + self.seconds
        n = 0
        with open(self.path, "r+b") as f:
            while time.monotonic() < end:
                n += 1
                if self.how == "append blanks":
                    f.seek(0, os.SEEK_END)
                    f.write(b" " * 65536)
                elif self.how == "append elements":
                    f.seek(0, os.SEEK_END)
                    f.write(b"".join(b"R%d 1 2 %d\r\n" % (n * 100 + k, k + 1) for k in range(100)))
                else:  # truncate and write again
                    f.truncate(0)
                    f.seek(0)
                    f.write(LOW_PASS + b" " * (n % 7 * 100000))
                f.flush()
                time.sleep(0.002)  # some 30 MB a second at most: a file that grows, not a flood


# A reader that meets the end of the file inside an element line takes the missing
# values as 0: a resistor of 0 ohms then divides by zero in the sweep.
SCRIPTED_ROADS = {0: "a table", 1: "an error stop", 106: "a malformed number", 200: "division by zero",
                  205: "overflow", 207: "invalid operation"}


@pytest.mark.parametrize("how", ["append blanks", "append elements", "truncate and write again"])
def test_a_netlist_changing_while_read_ends_on_a_stated_road(kirvan_bin, folder, how):
    path = folder / "c.net"
    path.write_bytes(LOW_PASS + b" " * 1_000_000)
    for attempt in range(4):
        writer = Writer(path, how)
        writer.start()
        r = run(kirvan_bin, "--table=-", "c.net", cwd=folder)
        writer.join()
        assert r.returncode in SCRIPTED_ROADS, (attempt, r.returncode, r.stderr)
        if r.returncode == 0:
            assert len(table_rows(r.stdout)) == 321
        elif r.returncode == 1:
            assert r.stderr.startswith(b"Erro: ") and r.stdout == b""
        else:
            assert r.stderr.decode() == RUNTIME_MESSAGES[r.returncode] + "\n" and r.stdout == b""
    # The same under the interactive program: the reader's end, whichever it is.
    writer = Writer(path, how)
    with at_prompt([kirvan_bin, "c.net"], folder) as t:
        writer.start()
        t.send("\r")
        road = reader_end(t, timeout=60)
        assert road in ("read", "stop", 106), t.text()
        finish(t, road)
    writer.join()


# --- a table on a full disk ----------------------------------------------------------

@pytest.fixture
def full_disk(folder):
    """A 64 kB file system in folder/full holding an earlier table, filled to the last
    byte.  Needs root and a system that lets it mount."""
    if os.geteuid() != 0:
        pytest.skip("mounting a small file system needs root")
    disk = folder / "full"
    disk.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(disk)],
                      capture_output=True).returncode != 0:
        pytest.skip("mount is not permitted here")
    try:
        (disk / "c.ana").write_bytes(b"tabela anterior\r\n")
        with open(disk / "filler", "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"x" * 512)
            except OSError:
                pass
        yield disk
    finally:
        subprocess.run(["umount", "-l", str(disk)])


def test_a_table_on_a_full_disk_is_reported_and_the_earlier_one_stays(kirvan_bin, folder, full_disk):
    (folder / "c.net").write_bytes(LOW_PASS)
    with at_prompt([kirvan_bin, "c.net"], folder) as t:
        t.send("\r")
        assert reader_end(t) == "read"
        answer_start(t, node="2")
        t.wait_until(lambda: t.picture_cells() > 200, timeout=20, what="the graph")
        time.sleep(0.3)
        t.key("esc")
        t.wait_for(re.compile(r"^#", re.M))
        t.send("I")
        t.wait_for("Nome do arquivo: c.ana")
        t.send("full/c.ana\r")
        t.wait_for(re.compile(r"\* Näo foi possível escrever full/c\.ana: disco cheio\n#"))
        at = t.find("* Näo foi possível escrever full/c.ana")[1]
        assert t.colour(1, at) == "brightyellow" and t.colour(29, at) == "brightyellow"
        assert (full_disk / "c.ana").read_bytes() == b"tabela anterior\r\n"
        assert sorted(p.name for p in full_disk.iterdir()) == ["c.ana", "filler"]  # no half-written file
        # The menu goes on, and a table where there is room is written.
        t.send("I\r")
        t.wait_for(re.compile(r"Escrevendo arquivo c\.ana\.\.\.\n#"))
        assert (folder / "c.ana").read_bytes().startswith(b"KirVan - Versao 3.1 de 23/03/2004 - Rede: c; No: 2\r\n")
        t.send("T\r")
        assert t.wait_exit() == 0
    r = run(kirvan_bin, "--table=full/c.ana", "--node=2", "c.net", cwd=folder)
    assert r.returncode == 1 and r.stdout == b""
    assert r.stderr.decode() == "Erro: Näo foi possível escrever full/c.ana: disco cheio\n"
    assert (full_disk / "c.ana").read_bytes() == b"tabela anterior\r\n"
    assert sorted(p.name for p in full_disk.iterdir()) == ["c.ana", "filler"]


def test_a_scripted_table_in_a_folder_without_write_permission(kirvan_bin, folder):
    (folder / "c.net").write_bytes(LOW_PASS)
    os.chmod(folder / "c.net", 0o644)
    ro = folder / "ro"
    ro.mkdir()
    (ro / "c.ana").write_bytes(b"tabela anterior\r\n")
    os.chmod(ro / "c.ana", 0o644)
    os.chmod(ro, 0o555)
    user = as_other_user(kirvan_bin, folder)
    r = run(kirvan_bin, "--table=ro/c.ana", "--node=2", "c.net", cwd=folder, user=user)
    assert r.returncode == 1 and r.stdout == b""
    assert r.stderr.decode() == "Erro: Näo foi possível escrever ro/c.ana: acesso negado\n"
    assert (ro / "c.ana").read_bytes() == b"tabela anterior\r\n"
    assert sorted(p.name for p in ro.iterdir()) == ["c.ana"]
