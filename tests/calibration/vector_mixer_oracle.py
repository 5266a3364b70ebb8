"""Checks the vector mixer characterisation against scikit-rf.

The script builds a smooth mixer two-port (S11m, S22m and a reciprocal S21m = S12m whose
phase turns several times over the sweep, with a positive real part at the first point),
evaluates the active kit's open, short and load at the frequency fs the far side of the
mixer sees, with its own line formulas, and measures them through the mixer:
    M = S11m + S21m^2 G / (1 - S22m G).
The probe hands these to the calibrator, which writes a Touchstone file; scikit-rf reads
it back. Expected: S11 = S11m, S22 = S22m, S21 = S12 = S21m (sign included) for port 1,
S11 and S22 exchanged for port 2, within the nine digits written; the reference
impedance is the system impedance; scikit-rf's own one-port calibration on the same
measured and ideal values gives the same three terms.

Usage: vector_mixer_oracle.py <probe program>
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
import skrf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calkit_model_oracle import LOAD, OPEN, SHORT, expected  # noqa: E402

TOLERANCE = 1e-7  # relative: the file holds nine significant digits
MIN_FS = 3e5

START, STOP, POINTS = 1e6, 3.0e9, 301

# Standards: C0..C3, L0..L3, offset delay, offset Z0, loss, load impedance.
STANDARDS = {
    OPEN: [40e-15, 1.2e-27, -3e-37, 1e-46, 0, 0, 0, 0, 31e-12, 50.0, 1.3e9, 50.0],
    SHORT: [0, 0, 0, 0, 5e-12, -2e-22, 3e-33, 0, 29e-12, 50.0, 1.1e9, 50.0],
    LOAD: [0, 0, 0, 0, 0, 0, 0, 0, 0.0, 50.0, 0.0, 51.5],
}


def run(args, text=""):
    done = subprocess.run(args, input=text, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{args} failed ({done.returncode}): {done.stderr}")
    return done.stdout.splitlines()


def standard(kind, z0s, f):
    v = STANDARDS[kind]
    return np.array([expected(kind, z0s, np.array(v[0:4]), np.array(v[4:8]), *v[8:12], x)[0] for x in f])


def mixer(f):
    x = (f - f[0]) / (f[-1] - f[0])
    s11 = 0.2 * np.exp(1j * (0.3 + 4.0 * x)) + 0.05
    s22 = 0.15 * np.exp(-1j * (1.1 + 7.0 * x)) - 0.03j
    # Three and a half turns over the sweep; real part 0.62 cos(0.4) > 0 at the start.
    s21 = (0.62 - 0.2 * x) * np.exp(-1j * (0.4 + 7.0 * np.pi * x))
    return s11, s21, s22


def standard_frequencies(f, relation, lo):
    fs = {0: f + lo, 1: f - lo, 2: lo - f}[relation]
    return np.maximum(fs, MIN_FS)


def close(label, got, want, failures):
    error = np.abs(got - want)
    bad = ~(error <= TOLERANCE * np.maximum(np.abs(want), 1e-3))
    if bad.any():
        i = int(np.argmax(bad))
        failures.append(f"{label}: {bad.sum()} points differ, first at {i}: got {got[i]}, expected {want[i]}")


def one_case(probe, root, f, port, relation, lo, z0s, failures):
    label = f"port {port + 1} relation {relation} LO {lo:g} Z0 {z0s:g}"
    fs = standard_frequencies(f, relation, lo)
    s11m, s21m, s22m = mixer(f)
    ideal = {kind: standard(kind, z0s, fs) for kind in (SHORT, OPEN, LOAD)}
    measured = {kind: s11m + s21m**2 * g / (1 - s22m * g) for kind, g in ideal.items()}
    lines = [" ".join(repr(float(x)) for x in STANDARDS[kind]) for kind in (OPEN, SHORT, LOAD)]
    for i in range(len(f)):
        values = [measured[SHORT][i], measured[OPEN][i], measured[LOAD][i]]
        lines.append(" ".join(f"{z.real!r} {z.imag!r}" for z in values))
    path = os.path.join(root, f"mixer-{port}-{relation}-{int(z0s)}.s2p")
    args = [probe, "save", root, path, str(port), str(relation), repr(float(lo)), repr(float(z0s)),
            repr(START), repr(STOP), str(POINTS)]
    answer = run(args, "\n".join(lines) + "\n")
    if answer != ["saved"]:
        failures.append(f"{label}: probe answered {answer}")
        return 0
    net = skrf.Network(path)
    if not np.allclose(net.f, f, rtol=1e-8, atol=0):
        failures.append(f"{label}: file frequencies differ")
    if not np.all(net.z0 == z0s):
        failures.append(f"{label}: reference impedance {net.z0[0]} instead of {z0s}")
    near, far = (s11m, s22m) if port == 0 else (s22m, s11m)
    close(label + " S11", net.s[:, 0, 0], near, failures)
    close(label + " S22", net.s[:, 1, 1], far, failures)
    close(label + " S21", net.s[:, 1, 0], s21m, failures)
    close(label + " S12", net.s[:, 0, 1], s21m, failures)

    # scikit-rf's own one-port solution of the same standards: the port's three terms.
    freq = skrf.Frequency.from_f(f, unit="hz")
    one = lambda s: skrf.Network(frequency=freq, s=s.reshape(-1, 1, 1))  # noqa: E731
    cal = skrf.OnePort(measured=[one(measured[k]) for k in (SHORT, OPEN, LOAD)],
                       ideals=[one(ideal[k]) for k in (SHORT, OPEN, LOAD)])
    cal.run()
    terms = cal.coefs
    directivity, source, tracking = (terms["directivity"], terms["source match"], terms["reflection tracking"])
    written_directivity = net.s[:, 0, 0] if port == 0 else net.s[:, 1, 1]
    written_source = net.s[:, 1, 1] if port == 0 else net.s[:, 0, 0]
    close(label + " directivity", written_directivity, directivity, failures)
    close(label + " source match", written_source, source, failures)
    close(label + " tracking", net.s[:, 1, 0] ** 2, tracking, failures)
    return len(f)


def main():
    probe = sys.argv[1]
    failures = []
    f = np.array([float(x) for x in run([probe, "points", repr(START), repr(STOP), str(POINTS)])])
    if len(f) != POINTS:
        sys.exit(f"probe gave {len(f)} frequencies")
    # Each IF relation with an LO that puts part of the sweep below the lowest standard
    # frequency: RF + LO never does, RF - LO for f < LO, LO - RF for f > LO.
    cases = [(0, 0, 0.5e9, 50.0), (1, 1, 1.2e9, 50.0), (0, 2, 2.1e9, 75.0), (1, 0, 0.0, 75.0)]
    checked = 0
    with tempfile.TemporaryDirectory() as root:
        for port, relation, lo, z0s in cases:
            fs = standard_frequencies(f, relation, lo)
            raised = {0: f + lo, 1: f - lo, 2: lo - f}[relation] < MIN_FS
            if relation != 0 and not raised.any():
                sys.exit(f"case {relation} puts no point below the lowest standard frequency")
            if not np.all(fs[raised] == MIN_FS):
                sys.exit("raised points are not at the lowest standard frequency")
            checked += one_case(probe, root, f, port, relation, lo, z0s, failures)
    for failure in failures[:20]:
        print(failure)
    if failures:
        sys.exit(f"{len(failures)} checks of {checked} points differ from the oracle")
    print(f"{checked} points of {len(cases)} mixer files agree with scikit-rf")


if __name__ == "__main__":
    main()
