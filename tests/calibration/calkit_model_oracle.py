"""Checks the calibration standard models against numpy, computed the textbook way.

A standard is a lossy line of characteristic impedance Zc and propagation gamma*l,
terminated by ZT and seen from a system of impedance Z0s:
    Zin = Zc (ZT + Zc tanh(gl)) / (Zc + ZT tanh(gl)),  Gamma = (Zin - Z0s) / (Zin + Z0s)
with ZT = 1/(jwC(f)) for an open (worked in admittances), jwL(f) for a short and
ArbImpedance for a load. The thru
is the bare line, from its ABCD matrix in a Z0s system. The line's loss follows the kit
definition: loss in nepers aL = OffsetLoss * OffsetDelay / (2 OffsetZ0) * sqrt(f / 1 GHz),
phase bL = w OffsetDelay + aL, Zc = OffsetZ0 + (1 - j) OffsetLoss / (2 w) * sqrt(f / 1 GHz).

Usage: calkit_model_oracle.py <probe program>
"""
import subprocess
import sys
import tempfile

import numpy as np

TOLERANCE = 1e-12
OPEN, SHORT, LOAD, THRU = range(4)


def line_terms(f, z0, delay, loss):
    w = 2 * np.pi * f
    s = np.sqrt(f / 1e9)
    al = loss * delay / (2 * z0) * s
    gl = al + 1j * (w * delay + al)
    zc = z0 + (1 - 1j) * loss / (2 * w) * s
    return w, gl, zc


def expected(kind, z0s, c, l, delay, z0, loss, arb, f):
    """(model, second): the reflection and the bare termination's reflection, or for a
    thru its transmission and reflection."""
    w, gl, zc = line_terms(f, z0, delay, loss)
    t = np.tanh(gl)
    if kind == THRU:
        a, b, cc, d = np.cosh(gl), zc * np.sinh(gl), np.sinh(gl) / zc, np.cosh(gl)
        den = a + b / z0s + cc * z0s + d
        return 2 / den, (a + b / z0s - cc * z0s - d) / den
    if kind == OPEN:
        # In admittances, so that an open without capacitance (YT = 0) needs no limit.
        yt = 1j * w * np.polyval(c[::-1], f)
        yin = (zc * yt + t) / (zc * (1 + zc * t * yt))
        return (1 - z0s * yin) / (1 + z0s * yin), (1 - z0s * yt) / (1 + z0s * yt)
    zt = 1j * w * np.polyval(l[::-1], f) if kind == SHORT else arb + 0j
    zin = zc * (zt + zc * t) / (zc + zt * t)
    return (zin - z0s) / (zin + z0s), (zt - z0s) / (zt + z0s)


def run(args, text):
    done = subprocess.run(args, input=text, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{args} failed ({done.returncode}): {done.stderr}")
    return done.stdout.splitlines()


def check(label, got, want, failures):
    error = abs(got - want)
    if not error <= TOLERANCE:
        failures.append(f"{label}: got {got}, expected {want}, error {error:.3g}")


def random_standards(probe, failures):
    rng = np.random.default_rng(20240517)
    frequencies = np.linspace(300e3, 20e9, 100)
    cases, lines = [], []
    for n, kind in enumerate((OPEN, SHORT, LOAD, THRU) * 10):
        c = rng.choice([-1, 1], 4) * np.array([1e-13, 1e-24, 1e-34, 1e-44]) * rng.uniform(0.1, 5, 4)
        l = rng.choice([-1, 1], 4) * np.array([1e-11, 1e-22, 1e-33, 1e-43]) * rng.uniform(0.1, 5, 4)
        delay = rng.uniform(0, 100e-12)
        z0 = rng.uniform(20, 120)
        loss = 0.0 if n % 5 == 0 else rng.uniform(0, 5e9)
        arb = rng.uniform(5, 200)
        for z0s in (50.0, 75.0):
            for f in frequencies:
                numbers = [kind, z0s, *c, *l, delay, z0, loss, arb, f]
                lines.append(" ".join(repr(float(x)) for x in numbers))
                cases.append((kind, z0s, c, l, delay, z0, loss, arb, f))
    output = run([probe, "random"], "\n".join(lines) + "\n")
    if len(output) != len(cases):
        sys.exit(f"probe answered {len(output)} lines for {len(cases)} cases")
    for case, text in zip(cases, output):
        re1, im1, re2, im2 = map(float, text.split())
        want1, want2 = expected(*case)
        label = f"kind {case[0]} Z0s {case[1]} f {case[-1]:.6g}"
        check(label + " model", complex(re1, im1), want1, failures)
        check(label + (" reflection" if case[0] == THRU else " termination"), complex(re2, im2), want2, failures)
    return len(cases)


def factory_kits(probe, failures):
    frequencies = np.geomspace(300e3, 20e9, 201)
    with tempfile.TemporaryDirectory() as root:
        output = run([probe, "factory", root], " ".join(repr(float(f)) for f in frequencies) + "\n")
    kind_of_slot = {"open0": OPEN, "open1": OPEN, "short0": SHORT, "short1": SHORT, "load0": LOAD, "load1": LOAD,
                    "thru": THRU}
    standards, count = {}, 0
    for text in output:
        words = text.split()
        if words[0] == "std":
            kit, slot = words[1], words[2]
            v = list(map(float, words[3:]))
            if int(v[0]) != kind_of_slot[slot]:
                failures.append(f"kit {kit} slot {slot} names a standard of kind {int(v[0])}")
            standards[kit, slot] = v
            continue
        kit, slot = words[1], words[2]
        z0s, f, re1, im1, re2, im2 = map(float, words[3:])
        v = standards[kit, slot]
        want1, want2 = expected(kind_of_slot[slot], z0s, np.array(v[1:5]), np.array(v[5:9]), *v[9:13], f)
        label = f"factory kit {kit} {slot} Z0s {z0s} f {f:.6g}"
        check(label, complex(re1, im1), want1, failures)
        if kind_of_slot[slot] == THRU:
            check(label + " reflection", complex(re2, im2), want2, failures)
        count += 1
    if count != 6 * 7 * 2 * len(frequencies):
        failures.append(f"factory kits gave {count} values")
    return count


def main():
    probe = sys.argv[1]
    failures = []
    checked = random_standards(probe, failures) + factory_kits(probe, failures)
    for failure in failures[:20]:
        print(failure)
    if failures:
        sys.exit(f"{len(failures)} of {checked} values differ from the oracle")
    print(f"{checked} model values agree with the oracle")


if __name__ == "__main__":
    main()
