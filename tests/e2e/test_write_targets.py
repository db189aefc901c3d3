"""Where a scripted output may go besides a file: the program's own descriptors by their
/dev and /proc names (written through the descriptor, as "-" is: a pipe, or a file the
shell opened for appending, keeps what it had), devices and links to them, and the
failures, each named by its real cause."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
NET = str(ROOT / "examples" / "butter5.net")
ARGS = ["--segments", "64", NET]


def csv_to(kirvan_bin, target, shell_redirect="", prefix=""):
    """kirvan --csv TARGET run by a shell with its redirections; returns the result and
    what reached the shell's standard output."""
    script = f'{prefix}"$0" --csv "{target}" "$@" {shell_redirect}'
    return subprocess.run(["/bin/sh", "-c", script, kirvan_bin, *ARGS], capture_output=True, timeout=60)


@pytest.fixture(scope="module")
def expected(kirvan_bin):
    r = subprocess.run([kirvan_bin, "--csv", "-", *ARGS], capture_output=True, timeout=60, check=True)
    return r.stdout


WRITTEN = [
    # (target, the shell's redirections, where the CSV must end up)
    ("/dev/stdout", "", "stdout"),
    ("/dev/fd/1", "", "stdout"),
    ("/proc/self/fd/1", "", "stdout"),
    ("/dev/stderr", "", "stderr"),
    ("/dev/fd/5", "5>>{tmp}/log", "log"),
    ("/dev/stdout", ">>{tmp}/log", "log"),
    ("{tmp}/null-link", "", "nowhere"),
]


@pytest.mark.parametrize("target,redirect,lands", WRITTEN, ids=[f"{w[0]} {w[1]}" for w in WRITTEN])
def test_descriptors_and_devices_are_written_directly(kirvan_bin, expected, tmp_path, target, redirect, lands):
    (tmp_path / "log").write_bytes(b"kept\n")
    os.symlink("/dev/null", tmp_path / "null-link")
    r = csv_to(kirvan_bin, target.format(tmp=tmp_path), redirect.format(tmp=tmp_path))
    assert r.returncode == 0, r.stderr
    got = {"stdout": r.stdout, "stderr": r.stderr, "log": (tmp_path / "log").read_bytes()}
    if lands == "log":
        assert got["log"] == b"kept\n" + expected  # appended, the old lines stay
    elif lands == "nowhere":
        assert r.stdout == b"" and os.path.islink(tmp_path / "null-link")
    else:
        assert got[lands] == expected


REFUSED = [
    # (target, the shell's redirections, the reason standard error gives)
    ("/dev/fd/7", "", "a saída está fechada"),
    ("/dev/stdout", ">&-", "a saída está fechada"),
    ("/dev/full", "", "disco cheio"),
    ("{tmp}/no/such/folder.csv", "", "a pasta näo existe"),
    ("{tmp}", "", "já existe uma pasta com esse nome"),
]


@pytest.mark.parametrize("target,redirect,reason", REFUSED, ids=[r[0] for r in REFUSED])
def test_failures_name_their_cause(kirvan_bin, tmp_path, target, redirect, reason):
    if target == "/dev/full" and not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full")
    target = target.format(tmp=tmp_path)
    r = csv_to(kirvan_bin, target, redirect)
    assert r.returncode == 1
    assert f"Näo foi possível escrever {target}: {reason}" in r.stderr.decode()


def test_a_reader_that_leaves_ends_the_run_as_standard_output_does(kirvan_bin):
    # head reads one line and leaves: the next write meets a closed pipe, as with "-".
    big = [kirvan_bin, "--segments", "640", NET]
    header = subprocess.run([*big[:1], "--csv", "-", *big[1:]], capture_output=True, timeout=60).stdout.splitlines()[0]
    for target in ("-", "/dev/stdout"):
        r = subprocess.run(["/bin/sh", "-c", f'"$0" --csv {target} "$@" | head -1', *big],
                           capture_output=True, timeout=60)
        assert r.stdout.splitlines() == [header], target
        assert "a pasta" not in r.stderr.decode()
