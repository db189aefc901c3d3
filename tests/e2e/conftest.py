import os
import pathlib
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]

# The classic Portuguese texts are what the tests expect unless they ask for another
# language: the suite runs as under LANG=C whatever the caller's locale.
for _name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
    os.environ.pop(_name, None)
os.environ["LANG"] = "C"


@pytest.fixture(scope="session")
def kirvan_bin():
    path = os.environ.get("KIRVAN_BIN", str(ROOT / "build" / "kirvan"))
    if not os.path.exists(path):
        pytest.fail(f"binary not built: {path}")
    return path


@pytest.fixture(scope="session")
def sanitized(kirvan_bin):
    """True for a build under AddressSanitizer: larger, slower, with its own address space."""
    return b"__asan_init" in pathlib.Path(kirvan_bin).read_bytes()


@pytest.fixture
def snapshot_dir(tmp_path):
    """An empty folder for KIRVAN_SNAPSHOTS; frames land in it as 0001.png, 0002.png, ..."""
    d = tmp_path / "frames"
    d.mkdir()
    return d


@pytest.fixture
def term():
    """Starts programs in an 80 x 25 pseudo-terminal (see harness.Term) and closes them
    at the end of the test:  t = term([binary, "x.net"], graphics="unicode")."""
    from harness import Term
    started = []

    def start(argv, **kwargs):
        t = Term(argv, **kwargs)
        started.append(t)
        return t

    yield start
    for t in started:
        t.close()
