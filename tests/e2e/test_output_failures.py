"""Scripted output that cannot be written never ends as a success: a full device or a
closed standard output stops the run with the reason and exit code 1; a wrong command
line ends with its own message and exit code 2, and nothing after it."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
NET = str(ROOT / "examples" / "butter5.net")

OUTPUTS = [
    ["--table", "-", "--node", "3"],
    ["--csv", "-"],
    ["--plot", "-"],
    ["--at", "0,1"],
    ["--at", "0,1", "--csv", "-"],
]


def run(kirvan_bin, args, stdout):
    return subprocess.run([kirvan_bin, *args, NET], stdout=stdout, stderr=subprocess.PIPE, timeout=60)


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full")
@pytest.mark.parametrize("args", OUTPUTS, ids=lambda a: " ".join(a))
def test_a_full_standard_output_is_an_error(kirvan_bin, args):
    with open("/dev/full", "wb") as full:
        r = run(kirvan_bin, args, full)
    assert r.returncode == 1
    assert "Näo foi possível escrever -: disco cheio" in r.stderr.decode()


@pytest.mark.parametrize("args", OUTPUTS, ids=lambda a: " ".join(a))
def test_a_closed_standard_output_is_an_error(kirvan_bin, args):
    r = subprocess.run(["/bin/sh", "-c", 'exec "$@" >&-', "sh", kirvan_bin, *args, NET],
                       stderr=subprocess.PIPE, timeout=60)
    assert r.returncode == 1
    assert "Näo foi possível escrever -:" in r.stderr.decode()


@pytest.mark.parametrize("args", [["--bogus"], ["--node"], ["--from", "x", "--table", "-"], ["--table", "-", "a", "b"]])
def test_a_usage_error_ends_with_its_message(kirvan_bin, args):
    r = subprocess.run([kirvan_bin, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    assert r.returncode == 2
    lines = r.stderr.decode().splitlines()
    assert lines[-1] == "Use kirvan --help para ver as opçöes."
    assert not any("Erro no." in l for l in lines)
    assert r.stdout == b""


@pytest.mark.parametrize("name,shown", [(b"R\x1b#8", "R^[#8"), (b"R\x1bP", "R^[P"), (b"R\x07", "R^G"),
                                        (b"R\x7f", "R^?")])
def test_control_bytes_of_an_element_name_show_as_carets(kirvan_bin, tmp_path, name, shown):
    (tmp_path / "c.net").write_bytes(b"2\r\n" + name + b" 1 5 1\r\n")
    r = subprocess.run([kirvan_bin, "--table", "-", "c.net"], cwd=tmp_path, capture_output=True, timeout=60)
    assert r.returncode == 1
    assert r.stderr.decode() == f"Erro: Nó 5 fora do circuito no elemento {shown}\nc.net:2: {shown} 1 5 1\n"
    assert not any(b < 0x20 and b != 0x0a for b in r.stderr)


@pytest.mark.parametrize("args", OUTPUTS[:2], ids=lambda a: " ".join(a))  # larger than the disk
def test_standard_output_on_a_small_full_disk_is_an_error(kirvan_bin, tmp_path, args):
    if os.geteuid() != 0:
        pytest.skip("mounting a small file system needs root")
    disk = tmp_path / "disco"
    disk.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", str(disk)],
                      capture_output=True).returncode != 0:
        pytest.skip("this system does not let a tmpfs be mounted")
    try:
        with open(disk / "saida", "wb") as out:
            r = run(kirvan_bin, args, out)
        assert r.returncode == 1
        assert "Näo foi possível escrever -: disco cheio" in r.stderr.decode()
    finally:
        subprocess.run(["umount", "-l", str(disk)])
