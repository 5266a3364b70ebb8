#!/usr/bin/env python3
"""Writes the demonstration table that the demo instrument plays back.

The demo mode has no instrument to measure, so it answers from a table of S-parameters of
an imagined device under test. The device here is passive and reciprocal, with enough
structure to exercise every display format: a lossy third-order LC band-pass near 1.5 GHz
between two 50-ohm lines of slightly different lengths (about 1 ns each), so magnitude,
phase, group delay and the Smith chart all show something worth looking at.

Each of the 1601 lines covers one frequency of the default model's span, 0.3 MHz to
3.2 GHz, equally spaced (the program places the lines itself; the table holds no
frequencies). A line holds eight numbers: S11, S21, S12, S22 as real and imaginary parts,
each written as sign, one digit, ".", eleven digits, "E" and a signed exponent, such as
+1.00059972674E+0.

Regenerate the committed table from the repository root with

    /usr/bin/python3 tools/make_demo_table.py resources/Emulation.txt

and check that the committed one is what this script makes with

    /usr/bin/python3 tools/make_demo_table.py --check resources/Emulation.txt

Only the standard library is used and nothing is random, so the output is the same on
every run.
"""

import argparse
import cmath
import math
import sys

LINES = 1601
MIN_FREQUENCY = 3e5
MAX_FREQUENCY = 3.2e9
Z0 = 50.0

# The band-pass: a Butterworth prototype of third order (g1 = 1, g2 = 2, g3 = 1),
# centred at 1.5 GHz with a 20 % bandwidth; every element has a finite quality factor.
CENTRE = 1.5e9
FRACTIONAL_BANDWIDTH = 0.2
QUALITY = 120.0
PROTOTYPE = (1.0, 2.0, 1.0)

# The two lines: delay in seconds, and their loss as conductor loss (growing with the
# square root of frequency) plus a small constant part, in dB at 1 GHz.
LINE_DELAYS = (1.0e-9, 1.15e-9)
LINE_LOSS_DB_AT_1GHZ = 0.25
LINE_LOSS_DB_CONSTANT = 0.01


def identity():
    return ((1, 0), (0, 1))


def cascade(m, n):
    return (
        (m[0][0] * n[0][0] + m[0][1] * n[1][0], m[0][0] * n[0][1] + m[0][1] * n[1][1]),
        (m[1][0] * n[0][0] + m[1][1] * n[1][0], m[1][0] * n[0][1] + m[1][1] * n[1][1]),
    )


def series(z):
    return ((1, z), (0, 1))


def shunt(y):
    return ((1, 0), (y, 1))


def line(frequency, delay):
    nepers_per_db = math.log(10.0) / 20.0
    loss_db = LINE_LOSS_DB_AT_1GHZ * math.sqrt(frequency / 1e9) + LINE_LOSS_DB_CONSTANT
    gamma_l = complex(loss_db * nepers_per_db, 2.0 * math.pi * frequency * delay)
    return (
        (cmath.cosh(gamma_l), Z0 * cmath.sinh(gamma_l)),
        (cmath.sinh(gamma_l) / Z0, cmath.cosh(gamma_l)),
    )


def lossy_inductor(omega, inductance):
    resistance = 2.0 * math.pi * CENTRE * inductance / QUALITY
    return complex(resistance, omega * inductance)


def lossy_capacitor(omega, capacitance):
    resistance = 1.0 / (2.0 * math.pi * CENTRE * capacitance * QUALITY)
    return complex(resistance, -1.0 / (omega * capacitance))


def band_pass(frequency):
    omega = 2.0 * math.pi * frequency
    w0 = 2.0 * math.pi * CENTRE
    delta = FRACTIONAL_BANDWIDTH
    g1, g2, g3 = PROTOTYPE
    network = identity()
    for g, kind in ((g1, "shunt"), (g2, "series"), (g3, "shunt")):
        if kind == "shunt":
            # A parallel resonator to ground; each branch keeps its own loss.
            capacitance = g / (Z0 * w0 * delta)
            inductance = Z0 * delta / (w0 * g)
            admittance = 1.0 / lossy_inductor(omega, inductance) + 1.0 / lossy_capacitor(omega, capacitance)
            network = cascade(network, shunt(admittance))
        else:
            inductance = g * Z0 / (w0 * delta)
            capacitance = delta / (w0 * g * Z0)
            impedance = lossy_inductor(omega, inductance) + lossy_capacitor(omega, capacitance)
            network = cascade(network, series(impedance))
    return network


def s_parameters(frequency):
    network = cascade(cascade(line(frequency, LINE_DELAYS[0]), band_pass(frequency)),
                      line(frequency, LINE_DELAYS[1]))
    (a, b), (c, d) = network
    denominator = a + b / Z0 + c * Z0 + d
    s11 = (a + b / Z0 - c * Z0 - d) / denominator
    s21 = 2.0 / denominator
    s22 = (-a + b / Z0 - c * Z0 + d) / denominator
    # The network is reciprocal (AD - BC = 1), so S12 is S21; writing the same number
    # keeps rounding from making the two differ.
    return s11, s21, s21, s22


def number_text(x):
    mantissa, exponent = f"{abs(x):.11e}".split("e")
    sign = "-" if x < 0 else "+"
    return f"{sign}{mantissa}E{int(exponent):+d}"


def table_text():
    lines = []
    for i in range(LINES):
        frequency = MIN_FREQUENCY + (MAX_FREQUENCY - MIN_FREQUENCY) * i / (LINES - 1)
        values = []
        for s in s_parameters(frequency):
            values += [s.real, s.imag]
        lines.append(" ".join(number_text(v) for v in values))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Writes the demonstration table.")
    parser.add_argument("output", help="the table file")
    parser.add_argument("--check", action="store_true",
                        help="compare the file with what would be written; fail when they differ")
    arguments = parser.parse_args()
    text = table_text().encode("ascii")
    if arguments.check:
        try:
            with open(arguments.output, "rb") as existing:
                same = existing.read() == text
        except OSError as error:
            print(f"cannot read {arguments.output}: {error}", file=sys.stderr)
            return 1
        if not same:
            print(f"{arguments.output} differs from the generated table", file=sys.stderr)
            return 1
        return 0
    with open(arguments.output, "wb") as output:
        output.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
