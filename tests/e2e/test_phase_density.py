"""The continuous phase does not depend on the sweep's density: beside a zero 1e-9 to
1e-3 from the jω axis, and across single and double zeros on it (each half a turn up, as
one just inside the left half plane turns it), at 64, 128 and 640 segments, against the
sum of the angles of the exact roots."""
import csv
import io
import math
import subprocess

import pytest


def phases(kirvan_bin, tmp_path, netlist, node, segments):
    (tmp_path / "c.net").write_text(netlist)
    r = subprocess.run([kirvan_bin, "--csv", "-", "--delay", "--segments", str(segments), "--node", node,
                        str(tmp_path / "c.net")], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr.decode("latin-1")
    rows = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    return [(float(x["w_rad_s"]), float(x["phase_deg"])) for x in rows if x["phase_deg"] != "nan"]


def exact_phase(w, zeros, poles):
    """Σ arg(jω - z) - Σ arg(jω - p) in degrees, each angle continuous in ω; a root on the
    axis counts as one just inside the left half plane."""
    def angle(r):
        return math.degrees(math.atan2(w - r.imag, -r.real + 1e-300))
    return sum(angle(z) for z in zeros) - sum(angle(p) for p in poles)


def pair(re, im):
    return [complex(re, im), complex(re, -im)]


@pytest.mark.parametrize("segments", [64, 128, 640])
@pytest.mark.parametrize("distance", [1e-9, 1e-6, 1e-3])
def test_the_phase_beside_a_zero_close_to_the_axis(kirvan_bin, tmp_path, distance, segments):
    # v(2) of R1 into a series R2-L-C to ground: (s² + R2·s + 1) / (s² + (1 + R2)·s + 1).
    r2 = 2 * distance
    netlist = f"4\nV1 1 0 1\nR1 1 2 1\nL1 2 3 1\nC1 3 4 1\nR2 4 0 {r2!r}\n"
    zeros = pair(-r2 / 2, math.sqrt(1 - r2 * r2 / 4))
    b = 1 + r2
    poles = pair(-b / 2, math.sqrt(1 - b * b / 4))
    for w, phase in phases(kirvan_bin, tmp_path, netlist, "2", segments):
        assert abs(phase - exact_phase(w, zeros, poles)) < 1e-6, (w, phase)


SINGLE = "2\nV1 1 0 1\nL1 1 2 1\nC1 1 2 1\nR1 2 0 1\n"
DOUBLE = "4\nV1 1 0 1\nL1 1 2 1\nC1 1 2 1\nR1 2 0 1\nE1 3 0 2 0 1\nL2 3 4 1\nC2 3 4 1\nR2 4 0 1\n"


@pytest.mark.parametrize("segments", [64, 128, 640])
@pytest.mark.parametrize("order", [1, 2])
def test_zeros_on_the_axis_step_the_phase_up_by_half_a_turn_each(kirvan_bin, tmp_path, order, segments):
    # A parallel LC trap before R: (s² + 1) / (s² + s + 1), once or twice behind a buffer.
    netlist, node = (SINGLE, "2") if order == 1 else (DOUBLE, "4")
    zeros, poles = pair(0, 1) * order, pair(-0.5, math.sqrt(0.75)) * order
    found = phases(kirvan_bin, tmp_path, netlist, node, segments)
    assert any(w < 1 for w, _ in found) and any(w > 1 for w, _ in found)
    for w, phase in found:
        assert abs(phase - exact_phase(w, zeros, poles)) < 1e-9, (w, phase)
