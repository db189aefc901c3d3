"""Memory running out, through the real binary under an address-space limit: the system
storage that cannot be had ends the program after the listing; the curve store's top is
lowered to what fits, and below 64 segments the program ends plainly.  The program reckons
free memory as the limit less what it has mapped, so the limits are set relative to its
own size: on the running process at the netlist prompt (interactive), or found by a scan
of limits (scripted).  Sanitizer builds reserve terabytes of address space: skipped there.
"""
import pathlib
import re
import subprocess

import pytest

from driver import answer_start
from harness import Term

BLOCK = 100 * 32          # one point of the store: 100 complex values of 2 x 16 bytes
BAND = 64 * BLOCK         # the memory of 64 segments


def ladder(n=100):
    """An RC ladder of n nodes fed by a source with series resistance: n variables."""
    lines = [str(n), "Z1 0 1 1"]
    lines += [f"R{k} {k} {k + 1} 1" for k in range(1, n)]
    lines += [f"C{k} {k} 0 1" for k in range(1, n + 1)]
    return "\r\n".join(lines) + "\r\n"


@pytest.fixture(scope="module")
def plain_bin(kirvan_bin):
    if b"__asan_init" in pathlib.Path(kirvan_bin).read_bytes():
        pytest.skip("AddressSanitizer reserves more address space than any limit leaves")
    return kirvan_bin


@pytest.fixture
def ladder_dir(tmp_path):
    (tmp_path / "lad.net").write_bytes(ladder().encode())
    return tmp_path


def vm_size(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmSize:"):
            return int(line.split()[1]) * 1024
    raise AssertionError("no VmSize")


def read_under_limit(term, binary, folder, extra):
    """Starts the program, and at the netlist prompt limits its address space to what it
    has mapped plus extra bytes; accepts the netlist and pages through the listing up to
    the segment question or an error.  Returns the terminal."""
    t = term([binary, "lad.net"], cwd=str(folder))
    t.wait_for("Arquivo com a descri")
    limit = vm_size(t.child.pid) + extra
    subprocess.run(["prlimit", "--pid", str(t.child.pid), f"--as={limit}"], check=True)
    t.send("\r")
    for _ in range(40):
        t.wait_until(lambda: re.search(r"^Mais\.\.\.$|Erro|Maximo de segmentos.*: ", t.text(), re.M), timeout=5,
                     what="a page of the listing, the segment question or an error")
        if [l for l in t.lines() if l][-1] != "Mais...":
            break
        # The next page: once the program has written after the key.
        before = len(t.raw)
        t.send("\r")
        t.wait_until(lambda: len(t.raw) > before, timeout=5, what="the next page")
        t.pump(0.05)
    return t


def free_after_reading(t):
    m = re.search(r"Restam (\d+) bytes livres\.", t.text())
    assert m, t.text()
    return int(m.group(1))


@pytest.fixture
def growth(term, plain_bin, ladder_dir):
    """How much the program maps from the netlist prompt to the end of reading (the
    system storage of 100 variables and the heap around it), measured once with room."""
    extra = 16 << 20
    t = read_under_limit(term, plain_bin, ladder_dir, extra)
    t.wait_for("Maximo de segmentos no grafico (64-640)")
    g = extra - free_after_reading(t)
    t.close()
    assert 0 < g < extra
    return g


def test_system_storage_that_does_not_fit_stops_after_the_listing(term, plain_bin, ladder_dir):
    # 260 kB: the reading (the listing is kept whole before it is shown, and the heap
    # grows in steps of 132 kB) fits, the 330 kB of the system do not.
    t = read_under_limit(term, plain_bin, ladder_dir, 260_000)
    t.wait_for("Toque uma tecla...")
    text = t.text()
    assert "Erro: Memoria insuficiente" in text
    assert "Restam" not in text and "Maximo de segmentos" not in text
    # The error comes after the whole listing.
    assert text.index("de variáveis independentes: 100") < text.index("Erro: Memoria insuficiente"), text
    assert t.colour(1, t.find("Erro:")[1]) == "brightyellow"
    t.send("x")
    assert t.wait_exit() == 1


def test_segment_question_offers_only_what_fits(term, plain_bin, ladder_dir, growth):
    # Three and a half bands free after reading: three fit, one is kept as margin.
    t = read_under_limit(term, plain_bin, ladder_dir, growth + 3 * BAND + BAND // 2)
    free = free_after_reading(t)
    assert 3 * BAND <= free < 4 * BAND, free
    t.wait_for("Maximo de segmentos no grafico (64-128): 128")  # the default 320 lowered too
    t.send("640\r")
    at = t.wait_for(re.compile(r"Alocados 128 segmentos\. Restam \d+ bytes livres\."))
    left = int(re.search(r"Restam (\d+) bytes livres\.", t.line(at[1])).group(1))
    assert left >= 63 * BLOCK  # the margin the top keeps
    # The program goes on with the smaller store: the graph, then the menu.
    answer_start(t, first="hertz")
    t.wait_until(lambda: t.picture_cells() > 200, timeout=20, what="the graph")
    t.key("esc")
    t.wait_for(re.compile(r"^#", re.M))
    t.send("T")
    t.wait_for("Terminar?")
    t.send("\r")
    assert t.wait_exit() == 0


def test_store_of_fewer_than_64_segments_ends_plainly(term, plain_bin, ladder_dir, growth):
    t = read_under_limit(term, plain_bin, ladder_dir, growth + BAND + BAND // 2)
    free = free_after_reading(t)
    assert BAND <= free < 2 * BAND, free
    t.wait_for("Toque uma tecla...")
    text = t.text()
    assert "Maximo de segmentos" not in text
    assert text.index("Restam") < text.index("Erro: Memoria insuficiente"), text
    t.send("x")
    assert t.wait_exit() == 1


# --- scripted runs ----------------------------------------------------------------------

STEP = 32 * 1024


def run_limited(binary, folder, limit, *args):
    return subprocess.run(["prlimit", f"--as={limit}", "--", binary, *args, "lad.net"], cwd=str(folder),
                          capture_output=True, timeout=60)


def least_limit(binary, folder, ok, low, high, *args):
    """The smallest limit (to STEP) between low and high at which ok(result) holds,
    taking it to hold from there up."""
    assert ok(run_limited(binary, folder, high, *args)) and not ok(run_limited(binary, folder, low, *args))
    while high - low > STEP:
        mid = (low + high) // 2
        if ok(run_limited(binary, folder, mid, *args)):
            high = mid
        else:
            low = mid
    return high


def started(r):
    """Below the limit at which even --version runs, the process has no heap to start
    with (the loader, or the C++ library's own start, fails): no road of the program."""
    return r.returncode == 0 and r.stdout.startswith(b"Kirvan")


def test_scripted_runs_under_every_limit_end_on_a_stated_road(plain_bin, ladder_dir):
    table_args = ("--table=-", "--segments=640")
    low = least_limit(plain_bin, ladder_dir, started, 1 << 20, 1 << 30, "--version")
    full = least_limit(plain_bin, ladder_dir, lambda r: r.returncode == 0 and r.stdout.count(b"\r\n") == 645,
                       low, 1 << 30, *table_args)
    system = least_limit(plain_bin, ladder_dir, lambda r: r.returncode == 0, low, 1 << 30, "--at=0,1")
    assert low < system < full

    seen = {"system": 0, "store": 0, "lowered": set()}
    last_top = 0
    for limit in range(low, full + STEP, STEP):
        r = run_limited(plain_bin, ladder_dir, limit, *table_args)
        err = r.stderr.decode()
        if r.returncode == 1:
            assert err == "Erro: Memoria insuficiente\n" and r.stdout == b"", (limit, err)
            seen["system" if limit < system else "store"] += 1
            assert last_top == 0, "the store failed above a limit at which it fitted"
        elif r.returncode == 0:
            m = re.fullmatch(r"kirvan: memória livre só para (\d+) segmentos\n", err)
            top = int(m.group(1)) if m else 640
            assert m or err == "", err
            assert top % 64 == 0 and 64 <= top <= 640 and top >= last_top, (limit, top, last_top)
            rows = r.stdout.split(b"\r\n")[3:-2]
            assert len(rows) == top + 1
            # the sweep still spans the whole axis
            assert rows[0].split()[0] == b"0.200000000" and rows[-1].split()[0] == b"5.000000000"
            if m:
                seen["lowered"].add(top)
            last_top = top
        else:
            assert r.returncode == 203 and err == '"Heap overflow"\n', (limit, r.returncode, err)
    assert seen["system"] > 0 and seen["store"] > 0 and len(seen["lowered"]) >= 3, seen


def test_scripted_system_storage_that_does_not_fit(plain_bin, ladder_dir):
    low = least_limit(plain_bin, ladder_dir, started, 1 << 20, 1 << 30, "--version")
    system = least_limit(plain_bin, ladder_dir, lambda r: r.returncode == 0, low, 1 << 30, "--at=0,1")
    r = run_limited(plain_bin, ladder_dir, system - 2 * STEP, "--at=0,1")
    assert r.returncode == 1
    assert r.stderr == b"Erro: Memoria insuficiente\n" and r.stdout == b""
    ok = run_limited(plain_bin, ladder_dir, system, "--at=0,1")
    assert ok.stdout.count(b"\n") == 100


def test_scripted_sweep_with_no_room_for_its_threads_gives_the_same_table(plain_bin, ladder_dir):
    # Each helper thread needs a stack of megabytes; under these limits some or all of
    # them cannot start, and the sweep must still be whole and the same.
    whole = subprocess.run([plain_bin, "--table=-", "--segments=640", "lad.net"], cwd=str(ladder_dir),
                           capture_output=True, timeout=60)
    assert whole.returncode == 0 and whole.stdout.count(b"\r\n") == 645
    # From 8 MB above the least limit at which the program runs at all (the store and
    # the table take some 3 MB) to where every thread has its stack.
    low = least_limit(plain_bin, ladder_dir, started, 1 << 20, 1 << 30, "--version")
    for limit in range(low + (8 << 20), low + (160 << 20), 4 << 20):
        r = run_limited(plain_bin, ladder_dir, limit, "--table=-", "--segments=640")
        assert (r.returncode, r.stderr) == (0, b""), (limit, r.returncode, r.stderr)
        assert r.stdout == whole.stdout, limit
