import os
import pathlib
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture(scope="session")
def kirvan_bin():
    path = os.environ.get("KIRVAN_BIN", str(ROOT / "build" / "kirvan"))
    if not os.path.exists(path):
        pytest.fail(f"binary not built: {path}")
    return path
