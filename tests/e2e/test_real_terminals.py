"""The graph in real terminal emulators under a virtual X server: xterm with sixel at
three window sizes, mlterm at a large one, and tmux (no sixel) inside xterm, read back
with tmux capture-pane.  Needs xvfb, xterm, xdotool, imagemagick, mlterm and tmux; the
tests skip where one is missing."""
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import pytest

from harness import picture_cells

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = ROOT / "examples" / "butter5.net"
XTERM_SIXEL = ["-ti", "vt340", "-xrm", "XTerm*decGraphicsID: vt340", "-xrm", "XTerm*numColorRegisters: 256"]


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        pytest.skip("not installed: " + " ".join(missing))


@pytest.fixture(scope="module")
def display():
    """A virtual X server on a display number of its own choosing."""
    need("Xvfb", "xdotool", "import", "convert")
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "2200x1300x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        server.kill()
        pytest.skip("Xvfb did not start")
    yield ":" + number.decode().strip()
    server.terminate()
    server.wait(timeout=10)


class Window:
    """A terminal emulator running a command on the virtual display."""

    def __init__(self, display, argv, cwd, env=None):
        self.env = dict(os.environ, DISPLAY=display, **(env or {}))
        self.env.pop("TMUX", None)
        # What the emulator and a sanitizer say goes to files, for the message of a failure.
        self.log = pathlib.Path(tempfile.mkdtemp(prefix="kv-window-"))
        options = self.env.get("ASAN_OPTIONS", "")
        self.env["ASAN_OPTIONS"] = (options + ":" if options else "") + f"log_path={self.log}/asan"
        # The emulator's own start is not what is tested: one that maps no window within
        # the time (seen a few times in sanitizer runs on a loaded machine) is started
        # again, unless the program in it left a sanitizer's report.
        failures = []
        for attempt in range(3):
            self.id = self.launch(argv, cwd)
            if self.id or any(self.log.glob("asan*")):
                break
            failures.append(self.report())
            self.stop()
        assert self.id, "the terminal's window did not appear\n" + "\n".join(failures + [self.report()])
        deadline = time.monotonic() + 60
        # Without a window manager typed keys go nowhere until the window has the focus;
        # a window just mapped may refuse it for a moment.
        while subprocess.run(["xdotool", "windowfocus", "--sync", self.id], env=self.env,
                             stderr=subprocess.DEVNULL).returncode != 0:
            assert time.monotonic() < deadline, "the terminal's window took no focus"
            time.sleep(0.1)

    def keys(self, *names):
        for name in names:
            subprocess.run(["xdotool", "key", "--window", self.id, name], env=self.env, check=True)
            time.sleep(0.05)

    def shot(self):
        """The window's pixels: (width, height, rows of (r, g, b) bytes)."""
        ppm = subprocess.run(["import", "-window", self.id, "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                             check=True).stdout
        # P6 header: magic, width, height, maximum, each followed by one blank.
        fields, at = [], 0
        while len(fields) < 4:
            while ppm[at:at + 1].isspace():
                at += 1
            start = at
            while not ppm[at:at + 1].isspace():
                at += 1
            fields.append(ppm[start:at])
        at += 1
        w, h = int(fields[1]), int(fields[2])
        return w, h, [ppm[at + 3 * w * y: at + 3 * w * (y + 1)] for y in range(h)]

    def launch(self, argv, cwd):
        """Starts the emulator; its window's id once mapped, or None."""
        with open(self.log / "stderr", "wb") as err:
            self.process = subprocess.Popen(argv, cwd=cwd, env=self.env, stdout=subprocess.DEVNULL, stderr=err)
        # A loaded machine (a sanitizer build beside it, two processors in CI) can take
        # many seconds to map a terminal's window.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and self.process.poll() is None:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                                   env=self.env, capture_output=True, text=True).stdout.split()
            if found:
                return found[-1]
            time.sleep(0.1)
        return None

    def report(self):
        """Whether the emulator still runs, and what it and a sanitizer wrote."""
        lines = [f"emulator exit status: {self.process.poll()}"]
        for path in sorted(self.log.iterdir()):
            lines.append(f"--- {path.name}:\n" + path.read_text(errors="replace")[-4000:])
        return "\n".join(lines)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def close(self):
        self.stop()
        shutil.rmtree(self.log, ignore_errors=True)


def lit(shot):
    """How many pixels of the shot are not the black background."""
    w, h, rows = shot
    return sum(row[x:x + 3] != b"\0\0\0" for row in rows for x in range(0, 3 * w, 3))


def to_graph(window, timeout=30):
    """Accepts the netlist and every question's default, node 3, once the program has
    written its first screen: keys typed while it still asks the terminal what it can
    show (longer in a sanitizer build) would be taken for the terminal's answers."""
    deadline = time.monotonic() + timeout
    while lit(window.shot()) < 200:
        assert time.monotonic() < deadline, "no first screen\n" + window.report()
        time.sleep(0.2)
    time.sleep(0.3)
    window.keys(*["Return"] * 9, "3", "Return")


WHITE = b"\xff\xff\xff"


def frame_measures(shot):
    """The longest run of white pixels in a row (the frame's top and bottom edges), the
    count of white pixels, and how far right and down they reach."""
    w, h, rows = shot
    longest, white, right, bottom = 0, 0, 0, 0
    for y, row in enumerate(rows):
        run = 0
        for x in range(0, 3 * w, 3):
            p = row[x:x + 3]
            if p == WHITE:
                run += 1
                white += 1
                longest = max(longest, run)
                right = max(right, x // 3 + 1)
                bottom = max(bottom, y + 1)
            else:
                run = 0
    return longest, white, right, bottom


def wait_for_frame(window, min_run, timeout=40):
    """The measures of the frame once it is up and two shots in a row agree: the pass
    has drawn its last point."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        m = frame_measures(window.shot())
        if (m[0] >= min_run and m == last) or time.monotonic() > deadline:
            return m
        last = m
        time.sleep(0.4)


@pytest.fixture
def circuit(tmp_path):
    shutil.copy(EXAMPLE, tmp_path / "butter5.net")
    return tmp_path


# The image is the frame's 4:3 scaled to the window (the bottom row left free) and never
# wider or taller than the 1000 x 1000 xterm takes: at 200 x 60 the window is 1200 px
# wide, and an image sized to it would be dropped whole.
@pytest.mark.parametrize("columns, rows, widest", [(80, 25, 480), (100, 40, 600), (200, 60, 1000)])
def test_xterm_shows_the_sixel_graph_at_every_size(display, kirvan_bin, circuit, columns, rows, widest):
    need("xterm")
    win = Window(display, ["xterm", "-geometry", f"{columns}x{rows}+0+0", "-bg", "black", "-fg", "gray",
                           *XTERM_SIXEL, "-e", kirvan_bin, "butter5.net"], cwd=circuit)
    try:
        to_graph(win)
        # The frame's edges: white lines across most of the image's width.
        longest, white, right, bottom = wait_for_frame(win, widest * 0.6)
        assert longest >= widest * 0.6, ((longest, white, right, bottom), win.report())
        assert white > 4 * longest          # the curve, the labels and the frame's sides too
        assert right <= widest + 2 and bottom <= 1002   # 2: the window's inner border
    finally:
        win.close()


def edge_rows(shot, length):
    """The pixel rows holding a white run of at least length: the frame's top and bottom."""
    w, h, rows = shot
    found = []
    for y, row in enumerate(rows):
        run = 0
        for x in range(0, 3 * w, 3):
            run = run + 1 if row[x:x + 3] == WHITE else 0
            if run >= length:
                found.append(y)
                break
    return found


# Sizes whose image, in whole six-pixel bands, would reach the bottom text row: the
# terminal would scroll the frame's top row away.
@pytest.mark.parametrize("columns, rows", [(85, 27), (90, 30)])
def test_xterm_keeps_the_sixel_frame_s_top_row_on_screen(display, kirvan_bin, circuit, columns, rows):
    need("xterm")
    win = Window(display, ["xterm", "-geometry", f"{columns}x{rows}+0+0", "-bg", "black", "-fg", "gray",
                           *XTERM_SIXEL, "-e", kirvan_bin, "butter5.net"], cwd=circuit)
    try:
        to_graph(win)
        longest, _, _, bottom = wait_for_frame(win, 200)
        edges = edge_rows(win.shot(), int(longest * 0.9))
        assert edges and edges[0] <= 4, (edges, longest, win.report())  # the top edge, at the window's top
        assert edges[-1] > edges[0] + longest // 2  # and the bottom edge below it: the whole frame
    finally:
        win.close()


def test_mlterm_shows_the_sixel_graph_at_a_large_size(display, kirvan_bin, circuit):
    need("mlterm")
    win = Window(display, ["mlterm", "-g", "160x50+0+0", "-b", "black", "-f", "gray", "--sb=false", "-e", kirvan_bin, "butter5.net"], cwd=circuit)
    try:
        to_graph(win)
        longest, white, right, bottom = wait_for_frame(win, 600)
        # mlterm has 10 x 19 cells here: the 4:3 room is wider than 1000, so the limit binds.
        assert longest >= 600, ((longest, white, right, bottom), win.report())
        assert white > 4 * longest
        assert right <= 1002
    finally:
        win.close()


def test_tmux_inside_xterm_shows_the_text_graph_with_readable_labels(display, kirvan_bin, circuit, tmp_path):
    need("xterm", "tmux")
    # A socket path must stay within 107 bytes: tmp_path can be longer.
    short = tempfile.mkdtemp(prefix="kv-tmux-")
    socket = os.path.join(short, "s")
    config = tmp_path / "tmux.conf"
    config.write_text("set -g status off\n")   # all 25 rows for the program
    win = Window(display, ["xterm", "-geometry", "80x25+0+0", *XTERM_SIXEL, "-e", "tmux", "-S", socket, "-f",
                           str(config), "new-session", kirvan_bin, "butter5.net"], cwd=circuit)

    def pane():
        return subprocess.run(["tmux", "-S", socket, "capture-pane", "-p"], capture_output=True, text=True).stdout

    try:
        deadline = time.monotonic() + 60
        while "Arquivo com a descri" not in pane() and time.monotonic() < deadline:
            time.sleep(0.2)
        for key in ["Enter"] * 9 + ["3", "Enter"]:
            subprocess.run(["tmux", "-S", socket, "send-keys", key], check=True)
            time.sleep(0.05)
        deadline = time.monotonic() + 40
        while picture_cells(pane()) < 300 and time.monotonic() < deadline:
            time.sleep(0.2)
        screen = pane()
        lines = screen.split("\n")
        assert picture_cells(screen) >= 300, screen
        # Every label of the frame, whole, as characters: limits, units, name, node, resolution.
        for label in ["10.00", "-60.00", "2.00E-0001", "5.00E+0000", "rad/s", "dB", "butter5", "No: 3", "R:2"]:
            assert label in screen, f"{label} in\n{screen}"
        assert lines[0].strip().startswith("10.00") and "-60.00" in lines[24]
        assert "butter5" in lines[1] and "No: 3" in lines[2]
        subprocess.run(["tmux", "-S", socket, "send-keys", "Escape"], check=True)
        deadline = time.monotonic() + 10
        while picture_cells(pane()) and time.monotonic() < deadline:
            time.sleep(0.2)
        assert picture_cells(pane()) == 0   # back at the menu in text
    finally:
        subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True)
        win.close()
        shutil.rmtree(short, ignore_errors=True)


def test_tmux_keeps_the_pane_s_title_through_a_run(kirvan_bin, circuit):
    """Nothing is asked that tmux cannot pass: tmux 3.3 shows a kitty query as the pane's
    title, and it stayed there after the program had ended."""
    need("tmux")
    short = tempfile.mkdtemp(prefix="kv-tmux-")
    socket = os.path.join(short, "s")
    env = dict(os.environ)
    env.pop("TMUX", None)
    env.pop("KIRVAN_GRAPHICS", None)

    def tmux(*args):
        return subprocess.run(["tmux", "-S", socket, *args], capture_output=True, text=True, env=env, cwd=circuit)

    try:
        tmux("-f", "/dev/null", "new-session", "-d", "-x", "80", "-y", "25", "sh")
        tmux("set-option", "-g", "remain-on-exit", "on")
        tmux("select-pane", "-T", "my title")
        # The shell in the pane takes the exit status: on a loaded machine tmux has been
        # seen to leave its finished child unreaped for a minute.
        rc = os.path.join(short, "rc")
        tmux("respawn-pane", "-k", f"{kirvan_bin} butter5.net; echo $? > {rc}")

        def wait(condition, what):
            deadline = time.monotonic() + 60  # a loaded machine
            while not condition():
                assert time.monotonic() < deadline, f"no {what}:\n" + tmux("capture-pane", "-p").stdout
                time.sleep(0.1)

        wait(lambda: "Arquivo com a descri" in tmux("capture-pane", "-p").stdout, "netlist question")
        time.sleep(0.3)
        for key in ["Enter"] * 9 + ["3", "Enter"]:
            tmux("send-keys", key)
            time.sleep(0.05)
        wait(lambda: picture_cells(tmux("capture-pane", "-p").stdout) >= 300, "graph")
        tmux("send-keys", "Escape")
        wait(lambda: "- Terminar" in tmux("capture-pane", "-p").stdout, "menu")
        tmux("send-keys", "T")
        wait(lambda: "Terminar? (S)" in tmux("capture-pane", "-p").stdout, "confirmation")
        tmux("send-keys", "Enter")
        status = lambda: open(rc).read().strip() if os.path.exists(rc) else ""  # noqa: E731
        wait(lambda: status().isdigit(), "end")
        assert status() == "0"
        assert tmux("display-message", "-p", "#{pane_title}").stdout.strip() == "my title"
    finally:
        tmux("kill-server")
        shutil.rmtree(short, ignore_errors=True)
