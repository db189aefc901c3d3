"""The scripted outputs of the bundled examples, the bench circuits and one small circuit
of every element kind stay byte for byte what they were: tables, CSV (with the delay's
derivative solves), the listing at one frequency and the sensitivities, each kept as a
digest in output_digests.txt.  KIRVAN_WRITE_DIGESTS=1 writes the file anew instead, for a
change that is meant to alter an output (say so in its commit)."""
import hashlib
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
DIGESTS = pathlib.Path(__file__).with_name("output_digests.txt")

# One circuit per element kind, each beside a capacitor so that its solution moves with s.
KINDS = {
    "R": "2\nZ1 0 1 1 1\nR1 1 2 2\nC1 2 0 0.5\nR2 2 0 3\n",
    "C": "2\nZ1 0 1 1 1\nC1 1 2 0.7\nC2 2 0 0.5\nR2 2 0 3\n",
    "L": "2\nZ1 0 1 1 1\nL1 1 2 0.7\nC1 2 0 0.5\nR2 2 0 3\n",
    "I": "1\nI1 0 1 1 0.5\nR1 1 0 2\nC1 1 0 0.3\n",
    "Z": "2\nZ1 0 1 1.5 1 -0.4\nC1 1 2 0.7\nR2 2 0 3\n",
    "A": "3\nZ1 0 1 1 1\nR1 1 2 1\nR2 2 3 2\nA1 2 0 3 10 0.5\n",
    "O": "3\nZ1 0 1 1 1\nR1 1 2 1\nC1 2 3 0.5\nO1 2 0 3\nR3 3 0 1\n",
    "Y": "2\nZ1 0 1 1 1\nY1 1 0 2 0 1.5\nC1 2 0 0.4\nR1 1 0 3\n",
    "G": "2\nZ1 0 1 1 1\nG1 0 2 1 0 0.8 2 5\nR2 2 0 1\nC2 2 0 0.3\n",
    "N": "2\nZ1 0 1 1 1\nN1 1 0 2 0 1 2 0.8\nR2 2 0 1\n",
    "Q": "2\nZ1 0 1 100 1\nQ1 2 1 0 50 1000 1e-4 1e-5\nR2 2 0 1000\nC2 2 0 1e-3\n",
    "M": "2\nZ1 0 1 1 1\nM1 2 1 0 0.01 0.001\nR2 2 0 1000\nC2 2 0 0.001\n",
    "U": "2\nZ1 0 1 1 1\nU1 1 0 2 2 0.7\nR2 2 0 1\n",
    "T": "2\nZ1 0 1 1 1\nT1 1 0 2 0.8 1.3\nR2 2 0 2\n",
    "X": "2\nZ1 0 1 1 1\nX1 1 2 0.6\nC1 2 0 0.5\nR2 2 0 1\n",
    "V": "2\nV1 1 0 1 0.2\nR1 1 2 1\nC1 2 0 0.5\n",
    "E": "3\nZ1 0 1 1 1\nC1 1 0 0.5\nE1 2 0 1 0 3\nR2 2 3 1\nC3 3 0 0.2\n",
    "F": "3\nZ1 0 1 1 1\nF1 0 2 1 3 2\nC1 3 0 0.5\nR2 2 0 1\n",
    "H": "3\nZ1 0 1 1 1\nH1 2 0 1 3 2\nC1 3 0 0.5\nR2 2 0 1\n",
}

RUNS = {
    "table": ["--table", "-"],
    "csv": ["--csv", "-"],
    "delay": ["--csv", "-", "--delay"],
    "wide": ["--csv", "-", "--db", "--hz", "--from", "1e-3", "--to", "1e9", "--segments", "64"],
    "at": ["--at", "0.1,1.3"],
    "sensitivity": ["--sensitivity", "-", "--at", "0,1.3"],
}


def circuits(tmp_path):
    files = sorted((ROOT / "bench").glob("*.net")) + sorted((ROOT / "examples").iterdir())
    out = [(f"{f.parent.name}/{f.name}", f, []) for f in files]
    for kind, text in KINDS.items():
        path = tmp_path / f"kind_{kind}.net"
        path.write_text(text)
        out.append((f"kind/{kind}", path, ["--node", "2" if text[0] != "1" else "1"]))
    return out


def digest(kirvan_bin, path, options):
    r = subprocess.run([kirvan_bin, *options, str(path)], capture_output=True, timeout=120)
    return hashlib.sha256(r.stdout + b"\0" + r.stderr + b"\0" + str(r.returncode).encode()).hexdigest()


def test_scripted_outputs_keep_their_bytes(kirvan_bin, tmp_path):
    found = {f"{name} {run}": digest(kirvan_bin, path, [*RUNS[run], *extra])
             for name, path, extra in circuits(tmp_path) for run in RUNS}
    if os.environ.get("KIRVAN_WRITE_DIGESTS"):
        DIGESTS.write_text("".join(f"{k} {v}\n" for k, v in sorted(found.items())))
        pytest.skip("digests written")
    kept = dict(line.rsplit(" ", 1) for line in DIGESTS.read_text().splitlines())
    assert sorted(kept) == sorted(found)
    changed = [k for k in sorted(found) if found[k] != kept[k]]
    assert not changed, changed
