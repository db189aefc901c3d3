"""What a scripted table does to what is already at its name: a symlink is followed, a
hard link stays one file, a device stays a device, a read-only file is refused."""
import os
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
NOBODY = ["/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def table(kirvan_bin, folder, name, user=()):
    return subprocess.run([*user, kirvan_bin, "--table", name, "--node", "3", "butter5.net"], cwd=folder,
                          capture_output=True, timeout=60)


@pytest.fixture
def folder(tmp_path):
    shutil.copy(ROOT / "examples" / "butter5.net", tmp_path)
    os.chmod(tmp_path, 0o777)
    (tmp_path / "butter5.net").chmod(0o644)
    return tmp_path


def leftovers(folder):
    return [p.name for p in folder.iterdir() if p.name.startswith(".kirvan-")]


def test_a_symlink_and_a_hard_link(kirvan_bin, folder):
    (folder / "alvo.ana").write_bytes(b"velho")
    (folder / "elo.ana").symlink_to("alvo.ana")
    os.link(folder / "alvo.ana", folder / "outro.ana")
    r = table(kirvan_bin, folder, "elo.ana")
    assert r.returncode == 0, r.stderr
    assert (folder / "elo.ana").is_symlink()
    text = (folder / "alvo.ana").read_bytes()
    assert text.startswith(b"KirVan - Versao")
    assert (folder / "outro.ana").read_bytes() == text       # the hard link sees it too
    assert leftovers(folder) == []


def test_a_device_node_stays_a_device(kirvan_bin, folder):
    try:
        os.mknod(folder / "nulo", 0o666 | 0o020000, os.makedev(1, 3))
    except PermissionError:
        pytest.skip("mknod needs root")
    r = table(kirvan_bin, folder, "nulo")
    assert r.returncode == 0, r.stderr
    assert (folder / "nulo").is_char_device()
    assert leftovers(folder) == []


def test_a_read_only_file_is_refused(kirvan_bin, folder):
    if os.geteuid() != 0:
        pytest.skip("running as another user needs root")
    (folder / "lido.ana").write_bytes(b"protegido")
    (folder / "lido.ana").chmod(0o444)
    r = table(kirvan_bin, folder, "lido.ana", user=NOBODY)
    assert r.returncode == 1
    assert r.stderr.decode() == "Erro: Näo foi possível escrever lido.ana: acesso negado\n"
    assert (folder / "lido.ana").read_bytes() == b"protegido"
    assert leftovers(folder) == []
