"""Drives a program in an 80 x 25 pseudo-terminal and reads back what a user would see.

    with Term([binary, "circuit.net"]) as t:
        t.wait_for("Arquivo com a descri")
        t.send("filtro\r")
        t.key("down", times=3)
        t.wait_for(re.compile(r"No: +3"))
        assert t.colour(1, 1) == "brightyellow"
        assert t.wait_exit() == 0

The program's output goes through a pyte screen, extended with what pyte 0.8 lacks and
our console uses: the alternate screen (so that what stays on the normal screen after the
program ends can be checked), bright colours 90-97 told apart from 30-37, and APC / DCS
strings (kitty and sixel images) taken out of the text instead of drawn as characters.
The screen answers the primary device attributes as a VT102 would ("?6c"), or as told
(answer_da="?62;4c" plays a sixel terminal, answer_da=False one that never answers), and
with answer_kitty=True it answers a kitty graphics query OK, playing kitty.
"""
import os
import re
import select
import time

import pexpect
import pyte

COLUMNS = 80
ROWS = 25

# What an xterm sends for each key (normal cursor mode; the program's key decoder also
# accepts the application-mode forms).
KEYS = {
    "enter": "\r",
    "esc": "\x1b",
    "tab": "\t",
    "backspace": "\x7f",      # DEL, what most terminals send
    "ctrl-h": "\x08",         # ^H, what some terminals send for Backspace
    "ctrl-c": "\x03",
    "up": "\x1b[A",
    "down": "\x1b[B",
    "right": "\x1b[C",
    "left": "\x1b[D",
    "home": "\x1b[H",
    "end": "\x1b[F",
    "insert": "\x1b[2~",
    "delete": "\x1b[3~",
    "pageup": "\x1b[5~",
    "pagedown": "\x1b[6~",
    "ctrl-left": "\x1b[1;5D",
    "ctrl-right": "\x1b[1;5C",
    "f1": "\x1bOP",
}

_AIXTERM_NAMES = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]


class _Screen(pyte.Screen):
    """pyte's screen plus the alternate screen, bright colours and optional answers."""

    ALT = 1049 << 5  # pyte shifts private mode numbers by 5

    def __init__(self, columns, lines, reply):
        super().__init__(columns, lines)
        self._reply = reply
        self._saved = None
        self.alternate = False
        self.answer_kitty = False
        self.answer_da = None  # e.g. "?62;4;22c"; None: "?6c" as pyte; False: no answer

    # --- alternate screen ---
    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes and not self.alternate:
            self._saved = ({y: dict(line) for y, line in self.buffer.items()},
                           self.cursor.x, self.cursor.y)
            self.alternate = True
            self.erase_in_display(2)
        super().set_mode(*[m for m in modes if not (kwargs.get("private") and m == 1049)], **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes and self.alternate:
            lines, x, y = self._saved
            self.buffer.clear()
            for row, line in lines.items():
                for col, char in line.items():
                    self.buffer[row][col] = char
            self.cursor.x, self.cursor.y = x, y
            self.alternate = False
            self.dirty.update(range(self.lines))
        super().reset_mode(*[m for m in modes if not (kwargs.get("private") and m == 1049)], **kwargs)

    # --- 90-97 / 100-107 as bright colours ---
    def select_graphic_rendition(self, *attrs, **kwargs):
        pending = []
        i = 0
        while i < len(attrs):
            a = attrs[i]
            if a in (38, 48):
                n = 3 if i + 1 < len(attrs) and attrs[i + 1] == 5 else 5
                pending.extend(attrs[i:i + n])
                i += n
                continue
            if 90 <= a <= 97 or 100 <= a <= 107:
                if pending:
                    super().select_graphic_rendition(*pending)
                    pending = []
                name = "bright" + _AIXTERM_NAMES[a % 10]
                if a < 100:
                    self.cursor.attrs = self.cursor.attrs._replace(fg=name)
                else:
                    self.cursor.attrs = self.cursor.attrs._replace(bg=name)
            else:
                pending.append(a)
            i += 1
        if pending or not attrs:
            super().select_graphic_rendition(*pending)

    # --- answers to queries ---
    def report_device_attributes(self, mode=0, **kwargs):
        if mode == 0 and not kwargs.get("private") and self.answer_da is not False:
            self.write_process_input("\x1b[" + (self.answer_da or "?6c"))

    def write_process_input(self, data):
        self._reply(data)


class _StringFilter:
    """Takes APC (ESC _) and DCS (ESC P) strings out of the stream, across chunk ends.
    Each finished string is handed to on_string(kind, body)."""

    def __init__(self, on_string):
        self.on_string = on_string
        self.kind = None  # "_" or "P" while inside a string
        self.body = bytearray()
        self.held = b""

    def feed(self, data):
        data = self.held + data
        self.held = b""
        out = bytearray()
        i = 0
        while i < len(data):
            if self.kind is None:
                j = data.find(b"\x1b", i)
                if j < 0:
                    out += data[i:]
                    break
                out += data[i:j]
                if j + 1 >= len(data):
                    self.held = data[j:]
                    break
                if data[j + 1:j + 2] in (b"_", b"P"):
                    self.kind = chr(data[j + 1])
                    self.body = bytearray()
                    i = j + 2
                else:
                    out += data[j:j + 1]
                    i = j + 1
            else:
                j = data.find(b"\x1b\\", i)
                if j < 0:
                    if data.endswith(b"\x1b"):
                        self.body += data[i:-1]
                        self.held = b"\x1b"
                    else:
                        self.body += data[i:]
                    break
                self.body += data[i:j]
                self.on_string(self.kind, bytes(self.body))
                self.kind = None
                i = j + 2
        return bytes(out)


def picture_cells(text):
    """Cells of a text that hold braille dots (U+2801..U+28FF): the graphics frame drawn
    by the text presenter."""
    return sum(1 for ch in text if "\u2801" <= ch <= "\u28ff")


class Term:
    """A program running in a pseudo-terminal, seen through a terminal emulator."""

    def __init__(self, argv, env=None, cwd=None, columns=COLUMNS, rows=ROWS,
                 graphics="unicode", snapshots=None, answer_da=None, answer_kitty=False):
        full_env = dict(os.environ)
        full_env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        full_env.pop("TMUX", None)
        if graphics is None:
            full_env.pop("KIRVAN_GRAPHICS", None)
        else:
            full_env["KIRVAN_GRAPHICS"] = graphics
        if snapshots is not None:
            full_env["KIRVAN_SNAPSHOTS"] = str(snapshots)
        if env:
            full_env.update(env)
        self.screen = _Screen(columns, rows, self._reply)
        self.screen.answer_da = answer_da
        self.screen.answer_kitty = answer_kitty
        self.stream = pyte.ByteStream(self.screen)
        self.strings = []  # (kind, body) of every APC / DCS string seen
        self.raw = bytearray()  # everything the program wrote
        self._filter = _StringFilter(self._on_string)
        self.child = pexpect.spawn(argv[0], list(argv[1:]), env=full_env, cwd=cwd,
                                   dimensions=(rows, columns), encoding=None, echo=False)
        self._status = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- talking to the program ---
    def _reply(self, text):
        if self.child.isalive():
            self.child.send(text.encode())

    def _on_string(self, kind, body):
        self.strings.append((kind, body))
        # A kitty graphics query (a=q) gets OK from a terminal that speaks the protocol.
        if kind == "_" and body.startswith(b"G") and self.screen.answer_kitty:
            control = body[1:].split(b";", 1)[0]
            fields = dict(f.split(b"=", 1) for f in control.split(b",") if b"=" in f)
            if fields.get(b"a") == b"q":
                ident = fields.get(b"i", b"1").decode()
                self._reply(f"\x1b_Gi={ident};OK\x1b\\")

    def send(self, text):
        """Types text (str, sent as UTF-8, or bytes as they are)."""
        self.child.send(text if isinstance(text, bytes) else text.encode("utf-8"))

    def key(self, name, times=1):
        for _ in range(times):
            self.send(KEYS[name])

    def resize(self, columns, rows):
        self.screen.resize(rows, columns)
        self.child.setwinsize(rows, columns)

    # --- reading what the program shows ---
    def pump(self, timeout=0.0):
        """Feeds whatever output is ready (waiting up to timeout for the first bytes).
        Returns False once the program's side of the terminal is closed."""
        fd = self.child.child_fd
        deadline = time.monotonic() + timeout
        got_any = False
        while True:
            left = 0 if got_any else max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                return True
            try:
                data = os.read(fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            got_any = True
            self.raw += data
            self.stream.feed(self._filter.feed(data))

    def lines(self):
        return [line.rstrip() for line in self.screen.display]

    def line(self, row):
        """Row 1..25, trailing blanks removed."""
        return self.lines()[row - 1]

    def text(self):
        return "\n".join(self.lines())

    def picture_cells(self):
        """How many cells show dots of the graphics frame (the text presenter's braille)."""
        return picture_cells(self.text())

    def cell(self, column, row):
        """The pyte character at column, row (1-based): .data, .fg, .bg, .bold."""
        return self.screen.buffer[row - 1][column - 1]

    def colour(self, column, row):
        return self.cell(column, row).fg

    def cursor(self):
        """The emulator's cursor as (column, row), 1-based."""
        return self.screen.cursor.x + 1, self.screen.cursor.y + 1

    def find(self, pattern):
        """(column, row) of the first match of pattern (text or compiled regex) on
        screen, or None."""
        for row, line in enumerate(self.lines(), 1):
            if isinstance(pattern, str):
                col = line.find(pattern)
                if col >= 0:
                    return col + 1, row
            else:
                m = pattern.search(line)
                if m:
                    return m.start() + 1, row
        return None

    def _matches(self, pattern):
        if isinstance(pattern, str):
            return pattern in self.text()
        return pattern.search(self.text()) is not None

    def wait_until(self, condition, timeout=5.0, what="condition"):
        deadline = time.monotonic() + timeout
        while True:
            if condition():
                return
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"timed out waiting for {what}; screen:\n{self.text()}")
            if not self.pump(min(left, 0.05)) and not condition():
                self.pump()
                if condition():
                    return
                raise AssertionError(f"program ended while waiting for {what}; screen:\n{self.text()}")

    def wait_for(self, pattern, timeout=5.0):
        """Waits until pattern (text, or a compiled regex searched over the whole screen,
        rows joined by newlines) is on screen; returns its (column, row) on one line."""
        self.wait_until(lambda: self._matches(pattern), timeout, repr(pattern))
        return self.find(pattern)

    def wait_exit(self, timeout=5.0):
        """Waits for the program to end, reading its last output; returns its exit
        status (128 + n when killed by signal n)."""
        deadline = time.monotonic() + timeout
        while self.pump(max(0.0, min(0.05, deadline - time.monotonic()))):
            if time.monotonic() > deadline:
                raise AssertionError(f"program did not end; screen:\n{self.text()}")
        self.child.expect(pexpect.EOF, timeout=max(0.1, deadline - time.monotonic()))
        self.child.close()
        self._status = (self.child.exitstatus if self.child.exitstatus is not None
                        else 128 + self.child.signalstatus)
        return self._status

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)
        self.child.close(force=True)
