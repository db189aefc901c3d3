"""One unit for every output: the sweep's (hertz for a deck whose .ac is in hertz, or with
--hz; rad/s otherwise), named in every CSV.  An RC low-pass with its pole at 1 kHz
(6283.185... rad/s) gives the closed-form numbers in each output."""
import csv
import io
import math
import subprocess

import pytest

W0 = 2 * math.pi * 1000  # the pole, rad/s
DECK = ("rc\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 {1/(2*3.14159265358979323846*1e6)}\n"
        ".ac dec 10 10 100k\n.end\n")
NATIVE = "2\nV1 1 0 1\nR1 1 2 1000\nC1 2 0 %.21e\n" % (1 / (2 * math.pi * 1e6))


def run(kirvan_bin, *args):
    r = subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, timeout=60)
    assert r.returncode == 0, r.stderr
    return r.stdout.decode()


def rows(text):
    return list(csv.DictReader(io.StringIO(text)))


@pytest.fixture
def circuits(tmp_path):
    (tmp_path / "rc.cir").write_text(DECK)
    (tmp_path / "rc.net").write_text(NATIVE)
    return {
        # (file and options, the unit the outputs must use, rad/s per unit)
        "deck": ([tmp_path / "rc.cir", "--node", "out"], "Hz", 2 * math.pi),
        "deck --hz": ([tmp_path / "rc.cir", "--node", "out", "--hz"], "Hz", 2 * math.pi),
        "native": ([tmp_path / "rc.net", "--node", "2", "--from", "100", "--to", "1e5"], "rad/s", 1),
        "native --hz": ([tmp_path / "rc.net", "--node", "2", "--hz", "--from", "10", "--to", "1e4"], "Hz", 2 * math.pi),
    }


OUTPUTS = ["poles", "measure", "at", "table", "csv", "sensitivity"]


@pytest.mark.parametrize("case", ["deck", "deck --hz", "native", "native --hz"])
@pytest.mark.parametrize("output", OUTPUTS)
def test_every_output_speaks_the_sweeps_unit(kirvan_bin, circuits, case, output):
    args, unit, per_unit = circuits[case]
    f0 = W0 / per_unit  # the pole in the sweep's unit
    if output == "poles":
        (pole,) = rows(run(kirvan_bin, "--poles", "-", *args))
        assert pole["unit"] == unit
        assert float(pole["re"]) == pytest.approx(-f0, rel=1e-15)
        assert float(pole["f0"]) == pytest.approx(f0, rel=1e-15)
    elif output == "measure":
        m = {r["measure"]: r for r in rows(run(kirvan_bin, "--measure", "-", *args))}
        # |H|^2 = 1 / (1 + (f/f0)^2) peaks at the sweep's first point fs, and is 3 dB
        # below it where 1 + (f/f0)^2 = 10^0.3 (1 + (fs/f0)^2).
        fs = float(m["peak_frequency"]["value"])
        assert fs == pytest.approx(100 if unit == "rad/s" else 10, rel=1e-15)
        assert m["upper_edge_frequency"]["unit"] == m["peak_frequency"]["unit"] == unit
        edge = f0 * math.sqrt(10 ** 0.3 * (1 + (fs / f0) ** 2) - 1)
        assert float(m["upper_edge_frequency"]["value"]) == pytest.approx(edge, rel=1e-12)
    elif output == "at":
        # At f = f0 the voltage is 1 / (1 + j), in the line of the output node.
        line = run(kirvan_bin, "--at", "0,%r" % f0, *args).splitlines()[1]
        assert line.split(":")[-1].split() == ["0.50000000000", "-0.50000000000j"]
    elif output == "table":
        text = run(kirvan_bin, "--table", "-", *args)
        assert "Freq.(%s)" % unit in text
    elif output == "csv":
        table = rows(run(kirvan_bin, "--csv", "-", *args))
        frequency = "f_hz" if unit == "Hz" else "w_rad_s"  # the first column names the unit
        assert list(table[0])[0] == frequency
        out = next(name[:-3] for name in table[0] if name in ("v(out)_re", "v2_re"))
        # Every row holds 1 / (1 + j f / f0) at its frequency.
        for r in table:
            gain = complex(float(r[out + "_re"]), float(r[out + "_im"]))
            assert abs(gain - 1 / (1 + 1j * float(r[frequency]) / f0)) < 1e-15
    else:
        s = {r["parameter"]: r for r in rows(run(kirvan_bin, "--sensitivity", "-", "--at", "0,%r" % f0, *args))}
        # S_R = S_C = -j / (1 + j) at the pole's frequency; each value with its unit.
        assert (s["R"]["unit"], s["C"]["unit"], s["Vr"]["unit"]) == ("ohm", "F", "V")
        assert float(s["R"]["s_re"]) == pytest.approx(-0.5, rel=1e-15)
        assert float(s["C"]["s_im"]) == pytest.approx(-0.5, rel=1e-15)
