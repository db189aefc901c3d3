"""The scripted noise analysis: --noise and --noise-total against closed forms computed
here in exact rational arithmetic, the deck's .noise and .temp as defaults, and the
command line's mistakes."""
import csv
import io
import math
import subprocess
from fractions import Fraction

import pytest

K = Fraction(1380649, 10**29)  # J/K


def run(kirvan_bin, *args):
    return subprocess.run([kirvan_bin, *map(str, args)], capture_output=True, timeout=60)


def rows(text):
    return list(csv.reader(io.StringIO(text)))


DIVIDER = "two resistors\nV1 in 0 ac 1\nR1 in out 1k\nR2 out ref 3k\nR3 ref 0 1k noisy=0\n"


def test_divider_densities_shares_and_integral(kirvan_bin, tmp_path):
    deck = tmp_path / "divider.cir"
    deck.write_text(DIVIDER + ".temp 50\n.noise v(out) V1 lin 64 0 64k\n.end\n")
    got = run(kirvan_bin, "--noise", "-", deck)
    assert got.returncode == 0, got.stderr
    table = rows(got.stdout.decode())
    assert table[0] == ["f_hz", "onoise_v_per_rthz", "inoise_per_rthz", "R1", "R2"]  # R3 is silent
    assert len(table) == 66
    four_kt = 4 * K * (50 + Fraction(27315, 100))
    # R1's current sees 1k ∥ (3k + 1k) = 800 Ω; R2's, from out into ref, 200 - 800 Ω (a
    # unit current into ref reaches out as a fifth of it through 1k); the gain is 4/5.
    share = [four_kt / 1000 * 800**2, four_kt / 3000 * 600**2]
    gain = Fraction(4, 5)
    for row in table[1:]:
        onoise, inoise = float(row[1]), float(row[2])
        assert onoise == pytest.approx(math.sqrt(share[0] + share[1]), rel=1e-15)
        assert inoise == pytest.approx(onoise / float(gain), rel=1e-15)
        assert [float(x) for x in row[3:]] == pytest.approx([float(s) for s in share], rel=1e-15)
    # A flat density over 64 kHz: the trapezoid is exact.
    total = run(kirvan_bin, "--noise-total", "-", deck)
    assert total.returncode == 0, total.stderr
    values = {r[0]: (float(r[1]), r[2]) for r in rows(total.stdout.decode())[1:]}
    assert values["onoise_total"][0] == pytest.approx(math.sqrt((share[0] + share[1]) * 64000), rel=1e-15)
    assert values["onoise_total"][1] == "V"
    assert values["R1"][0] == pytest.approx(math.sqrt(share[0] * 64000), rel=1e-15)


def test_rc_low_pass_integrates_to_kt_over_c(kirvan_bin, tmp_path):
    # 20 decades about the corner at 32 points a decade: the density's bend between the
    # points is the circuit's own, so the band's closed form (2kT/πC)·(atan(f2/fc) -
    # atan(f1/fc)) holds to the digits, and kT/C, which it lacks by 4e-10/π, within 1e-9.
    fc = 1 / (2 * math.pi * 1e3 * 1e-9)
    deck = tmp_path / "rc.cir"
    deck.write_text(f"RC\nV1 in 0 ac 1\nR1 in out 1k\nC1 out 0 1n\n"
                    f".noise v(out) V1 dec 32 {fc * 1e-10!r} {fc * 1e10!r}\n.end\n")
    got = run(kirvan_bin, "--noise-total", "-", deck)
    assert got.returncode == 0, got.stderr
    power = float(rows(got.stdout.decode())[1][1]) ** 2
    kt_over_c = float(K * (27 + Fraction(27315, 100)) / Fraction(1, 10**9))
    band = kt_over_c * 2 / math.pi * (math.atan(1e10) - math.atan(1e-10))
    assert power == pytest.approx(band, rel=1e-14)
    assert power == pytest.approx(kt_over_c, rel=1e-9)
    assert abs(power / kt_over_c - 1) > 1e-10  # the band is not the whole


def test_a_resonance_too_sharp_for_the_halving_is_reported(kirvan_bin, tmp_path):
    # A series RLC of Q = 31623 (1 mΩ, 1 mH, 1 µF): its peak, 3e-5 of f0 wide, is narrower
    # than ten halvings of a step of 1/32 decade, so the integral says how many steps fell
    # short; it is still near kT/C, in both languages.
    net = tmp_path / "rlc.net"
    net.write_text("2\nZ1 0 1 1e-3 0\nL1 1 2 1e-3\nC1 2 0 1e-6\n")
    kt_over_c = float(K * (27 + Fraction(27315, 100)) * 10**6)
    for lang, text in (("pt", "passos da integral do ruído abaixo da precisäo pedida (1e-13)"),
                       ("en", "noise integral steps below the precision asked (1e-13)")):
        got = run(kirvan_bin, "--lang", lang, "--noise-total", "-", "--hz", "--from", "1000", "--to", "100000",
                  "--segments", "64", "--node", "2", net)
        assert got.returncode == 0, got.stderr
        assert text in got.stderr.decode(), got.stderr
        assert float(rows(got.stdout.decode())[1][1]) ** 2 == pytest.approx(kt_over_c, rel=1e-4)


def test_subcircuit_op_amp_noise_parameters_in_an_inverting_amplifier(kirvan_bin, tmp_path):
    # An op amp as a .subckt whose en and in are parameters of its own, handed to its E (gain
    # A0 = 1e6; en in series with v+, in from each input to the ground).  With v_out =
    # A0·(en - v_m) and the currents i into node m: v_out = (G·en - i)·T, G = 1/R1 + 1/R2,
    # T = 1/(G/A0 + 1/R2); R1's and R2's noise and in reach m as such currents.
    deck = tmp_path / "inverting.cir"
    deck.write_text("inverting amplifier\n.subckt opamp inp inn out params: en=0 in=0\n"
                    "E1 out 0 inp inn 1e6 en={en} in={in}\n.ends\n"
                    "V1 in 0 ac 1\nR1 in m 1k\nR2 m out 10k\nX1 0 m out opamp en=10n in=1p\n"
                    ".temp 85\n.noise v(out) V1 dec 2 10 1k\n.end\n")
    got = run(kirvan_bin, "--noise", "-", deck)
    assert got.returncode == 0, got.stderr
    table = rows(got.stdout.decode())
    assert table[0] == ["f_hz", "onoise_v_per_rthz", "inoise_per_rthz", "R1", "R2", "X1.E1"]
    r1, r2, a0 = Fraction(1000), Fraction(10000), Fraction(10**6)
    en, i_n = Fraction(1, 10**8), Fraction(1, 10**12)
    four_kt = 4 * K * (85 + Fraction(27315, 100))
    g = 1 / r1 + 1 / r2
    t = 1 / (g / a0 + 1 / r2)
    share = [four_kt / r1 * t**2, four_kt / r2 * t**2, (en * g * t) ** 2 + (i_n * t) ** 2]
    onoise = math.sqrt(sum(share))
    for row in table[1:]:
        assert [float(x) for x in row[3:]] == pytest.approx([float(x) for x in share], rel=1e-15)
        assert float(row[1]) == pytest.approx(onoise, rel=1e-15)
        assert float(row[2]) == pytest.approx(onoise / float(t / r1), rel=1e-15)


def test_temp_option_source_option_and_native_netlists(kirvan_bin, tmp_path):
    # A native netlist: Z's Rs is the only resistor, into a current source that adds nothing.
    net = tmp_path / "z.net"
    net.write_text("1\nZ1 0 1 2000 1\nI1 0 1 0 0\n")
    got = run(kirvan_bin, "--noise", "-", "--temp", "-50", "--node", "1", "--noise-source", "i1",
              "--segments", "64", net)
    assert got.returncode == 0, got.stderr
    table = rows(got.stdout.decode())
    assert table[0] == ["w_rad_s", "onoise_v_per_rthz", "inoise_per_rthz", "Z1"]
    four_ktr = 4 * K * (Fraction(-50) + Fraction(27315, 100)) * 2000
    for row in table[1:]:
        assert float(row[1]) == pytest.approx(math.sqrt(four_ktr), rel=1e-15)
        assert float(row[2]) == pytest.approx(math.sqrt(four_ktr) / 2000, rel=1e-15)  # per ampere of I1


@pytest.mark.parametrize("args,fragment", [
    (["--noise-source", "V1", "--table", "-"], "--noise-source e --temp pedem"),
    (["--noise", "-", "--table", "-"], "näo se combinam"),
    (["--noise", "-", "--noise-source", "R1"], "nenhuma fonte independente"),
    (["--noise", "-", "--temp", "-300"], "zero absoluto"),
])
def test_command_line_mistakes(kirvan_bin, tmp_path, args, fragment):
    deck = tmp_path / "divider.cir"
    deck.write_text(DIVIDER + ".end\n")
    got = run(kirvan_bin, *args, deck)
    assert got.returncode == 2
    assert fragment in got.stderr.decode()
    assert got.stdout == b""
