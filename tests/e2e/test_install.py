"""Installing: cmake --install (which make install runs, with PREFIX) puts the program,
its manual page and the examples under the prefix, and the installed program runs from
there alone."""
import os
import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture
def installed(kirvan_bin, tmp_path):
    prefix = tmp_path / "prefix"
    build = pathlib.Path(kirvan_bin).resolve().parent
    r = subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)],
                       capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stdout + r.stderr
    return prefix


def test_install_puts_program_page_and_examples_in_their_places(installed):
    program = installed / "bin" / "kirvan"
    assert program.is_file() and os.access(program, os.X_OK)
    assert (installed / "share" / "man" / "man1" / "kirvan.1").read_bytes() == (ROOT / "docs" / "kirvan.1").read_bytes()
    examples = sorted(p.name for p in (installed / "share" / "doc" / "kirvan" / "examples").iterdir())
    assert examples == sorted(p.name for p in [*(ROOT / "examples").glob("*.net"), *(ROOT / "examples").glob("*.cir")])
    # no path into the build folder for the dynamic loader
    dynamic = subprocess.run(["readelf", "-d", str(program)], capture_output=True, text=True).stdout
    assert "RUNPATH" not in dynamic and "RPATH" not in dynamic


def _sections(program):
    out = subprocess.run(["readelf", "-S", "-W", str(program)], capture_output=True, text=True).stdout
    return {w for w in out.split() if w.startswith(".")}


def test_installed_program_is_stripped_and_the_build_keeps_its_debug_information(installed, kirvan_bin, sanitized):
    program = installed / "bin" / "kirvan"
    if not sanitized:  # the sanitizers' instrumentation alone is larger
        assert program.stat().st_size < 20 * 1024 * 1024, program.stat().st_size
    assert not {".debug_info", ".symtab"} & _sections(program)
    if "RelWithDebInfo" in (pathlib.Path(kirvan_bin).resolve().parent / "CMakeCache.txt").read_text():
        assert ".debug_info" in _sections(kirvan_bin)


def test_installed_program_runs_on_an_installed_example_from_anywhere(installed, kirvan_bin, tmp_path):
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    example = installed / "share" / "doc" / "kirvan" / "examples" / "butter5.net"
    env = {"PATH": "/usr/bin:/bin", "HOME": str(elsewhere), "LC_ALL": "C.UTF-8"}
    mine = subprocess.run([str(installed / "bin" / "kirvan"), "--table", "-", "--node", "3", str(example)],
                          cwd=elsewhere, env=env, capture_output=True, timeout=60)
    built = subprocess.run([kirvan_bin, "--table", "-", "--node", "3", str(ROOT / "examples" / "butter5.net")],
                           capture_output=True, timeout=60)
    assert mine.returncode == 0, mine.stderr
    assert mine.stdout == built.stdout and len(mine.stdout.splitlines()) > 300


def test_man_shows_the_installed_page_without_warnings(installed):
    page = installed / "share" / "man" / "man1" / "kirvan.1"
    r = subprocess.run(["man", "--warnings", "-l", str(page)], capture_output=True, text=True,
                       env={"PATH": "/usr/bin:/bin", "MANWIDTH": "80", "LC_ALL": "C.UTF-8", "MANPAGER": "cat"},
                       timeout=60)
    assert r.returncode == 0 and r.stderr == "", r.stderr
    text = r.stdout
    for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "GRAPH KEYS", "ENVIRONMENT",
                    "EXIT STATUS", "FILES", "EXAMPLES"]:
        assert f"\n{heading}\n" in text, heading
    for word in ["--table file", "--no-phase", "KIRVAN_GRAPHICS", "KIRVAN_SNAPSHOTS", "TPBGI",
                 "Right arrow, Left arrow", "207", "255", "kirvan --plot butter5.png"]:
        assert word in text, word


def test_make_install_hands_prefix_to_cmake_install():
    r = subprocess.run(["make", "-n", "install", "PREFIX=/opt/k", "BUILD=b"], cwd=ROOT,
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert "cmake --install b --prefix /opt/k" in r.stdout
