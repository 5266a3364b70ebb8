"""Checks a trace's display formats and conversions against numpy.

On random complex vectors: Log Mag, SWR, Phase, Lin Mag, Real and Imag equal numpy's
closed forms to 1e-12; Ex Phase equals numpy.unwrap in degrees; the eight conversions
equal their closed forms for Z1 != Z2, with 0 at their singular points (a value of 1 for
the reflection conversions, 0 for the others). The group delay of exp(-j 2 pi f tau) is
tau at every point while the phase step stays below half a turn.

Usage: oracle_run.py trace_format_oracle.py <trace_probe>
"""
import subprocess
import sys

import numpy as np

POINTS = 201
START, STOP = 10e6, 3e9
Z1, Z2 = 50.0, 75.0
# Receiver port impedance by parameter code: S11 port 1, S21 and S22 port 2.
ZR = {0: Z1, 1: Z2, 3: Z2}


def run(probe, values):
    text = f"{len(values)} {START!r} {STOP!r} {Z1!r} {Z2!r}\n"
    text += "".join(f"{v.real!r} {v.imag!r}\n" for v in values)
    done = subprocess.run([probe], input=text, capture_output=True, text=True, check=True)
    formats, conversions, freq = {}, {}, None
    for line in done.stdout.splitlines():
        words = line.split()
        if words[0] == "freq":
            freq = np.array([float(w) for w in words[1:]])
        elif words[0] == "conv":
            numbers = np.array([float(w) for w in words[3:]])
            conversions[(int(words[1]), int(words[2]))] = numbers[0::2] + 1j * numbers[1::2]
        else:
            formats[int(words[0])] = np.array([float(w) for w in words[1:]])
    return freq, formats, conversions


failures = []


def check(name, actual, expected, rtol=1e-12, atol=1e-12):
    if actual.shape != expected.shape or not np.allclose(actual, expected, rtol=rtol, atol=atol):
        off = ~np.isclose(actual, expected, rtol=rtol, atol=atol)
        worst = int(np.argmax(off))
        failures.append(f"{name}: point {worst}: {actual[worst]!r} != {expected[worst]!r}")


def closed_forms(v, zr):
    """The eight conversions by code, each with its singular points."""
    y1, y2 = 1 / Z1, 1 / Z2
    with np.errstate(divide="ignore", invalid="ignore"):
        zref = np.where(v == 1, 0, zr * (1 + v) / (1 - v))
        ztr = np.where(v == 0, 0, 2 * np.sqrt(Z1 * Z2) / v - (Z1 + Z2))
        ytsh = np.where(v == 0, 0, 2 * np.sqrt(y1 * y2) / v - (y1 + y2))
        inverse = lambda z: np.where(z == 0, 0, 1 / z)
        return {0: zref, 1: ztr, 2: inverse(zref), 3: inverse(ztr), 4: inverse(v),
                5: inverse(ytsh), 6: ytsh, 7: np.conj(v)}


def main():
    probe = sys.argv[1]
    rng = np.random.default_rng(20240611)
    v = rng.uniform(-1.5, 1.5, POINTS) + 1j * rng.uniform(-1.5, 1.5, POINTS)
    v[17] = 1  # singular for the reflection conversions
    v[18] = 0  # singular for the transmission conversions and the inverse
    freq, formats, conversions = run(probe, v)

    rho = np.abs(v)
    with np.errstate(divide="ignore", invalid="ignore"):
        check("Log Mag", formats[0], np.where(v == 0, -200, 20 * np.log10(rho)))
        check("SWR", formats[1], np.where(rho < 1, (1 + rho) / (1 - rho), (1 + rho) / (rho - 1)))
    check("Phase", formats[2], np.degrees(np.angle(v)))
    check("Lin Mag", formats[5], rho)
    check("Real", formats[6], v.real)
    check("Imag", formats[7], v.imag)
    # Ex Phase away from the zero value: one stretch before it, one after (a zero holds
    # the phase over both its steps).
    before, after = slice(0, 18), slice(19, POINTS)
    check("Ex Phase before the zero", formats[3][before], np.degrees(np.unwrap(np.angle(v[before]))), atol=1e-9)
    stretch = np.degrees(np.unwrap(np.angle(v[after])))
    check("Ex Phase after the zero", formats[3][after] - formats[3][19], stretch - stretch[0], atol=1e-9)

    for (function, parameter), actual in sorted(conversions.items()):
        check(f"conversion {function} of parameter {parameter}", actual, closed_forms(v, ZR[parameter])[function])

    # Group delay, with steps of phase below half a turn.
    step = freq[1] - freq[0]
    for tau in (1e-9, 0.9 / (2 * step), -3.3e-8 * (step / 1.5e7)):
        freq, formats, _ = run(probe, np.exp(-2j * np.pi * freq * tau))
        check(f"Delay of {tau!r} s", formats[4], np.full(POINTS, tau), rtol=1e-9, atol=0)

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print(f"formats and conversions of {POINTS} points agree with numpy")


if __name__ == "__main__":
    main()
