"""Times our full two-port calibration solve against Debian's scikit-rf on one sweep.

The probe reports its sweep's 10001 frequencies and a factory kit's models there (offsets
with loss, polynomials). The script draws smooth random error terms, makes the readings
of the standards through the twelve-term forward model and gives the same readings to
the probe, which solves and installs the terms from a channel's calibration data, and to
scikit-rf's TwelveTerm(...).coefs with the kit's models as the ideals. The terms must
agree to 1e-9; the script prints the speeds (best of several passes, one core), the ratio
(goal: at least 100) and the share of our solve spent in the kit models.

Usage: /usr/bin/python3 cmake/oracle_run.py bench/calibration_solve_vs_skrf.py build/bench/calibration_solve_probe
"""
import subprocess
import sys
import time
import warnings

import numpy as np

warnings.simplefilter("ignore")
import skrf  # noqa: E402
from skrf.calibration import TwelveTerm  # noqa: E402

POINTS = 10001
TOLERANCE = 1e-9
PASSES = 5


# Kept apart from the run() of the calibration oracles under tests/: the timing script
# stands alone beside its probe and imports nothing from a test folder.
def run(args, text=""):
    done = subprocess.run(args, input=text, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}): {done.stderr}")
    return done.stdout.splitlines()


def smooth(rng, x, low, high, turns=0.0):
    magnitude = low + (high - low) * (0.5 + 0.5 * np.sin(2 * np.pi * rng.uniform(0.3, 1.5) * x + rng.uniform(0, 6)))
    phase = rng.uniform(-np.pi, np.pi) + rng.uniform(-2, 2) * np.sin(np.pi * rng.uniform(0.3, 1.5) * x)
    return magnitude * np.exp(1j * (phase - 2 * np.pi * turns * x))


def two_port(s11, s21, s12, s22):
    s = np.empty((len(s11), 2, 2), complex)
    s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1] = s11, s21, s12, s22
    return s


def measure(fw, rv, s):
    s11, s21, s12, s22 = s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1]
    det = s11 * s22 - s12 * s21
    d1 = 1 - fw["ES"] * s11 - fw["EL"] * s22 + fw["ES"] * fw["EL"] * det
    d2 = 1 - rv["EL"] * s11 - rv["ES"] * s22 + rv["ES"] * rv["EL"] * det
    return two_port(fw["ED"] + fw["ER"] * (s11 - fw["EL"] * det) / d1, fw["EX"] + fw["ET"] * s21 / d1,
                    rv["EX"] + rv["ET"] * s12 / d2, rv["ED"] + rv["ER"] * (s22 - rv["EL"] * det) / d2)


def main():
    probe = sys.argv[1]
    rows = np.array([[float(x) for x in line.split()] for line in run([probe, "setup", str(POINTS)])])
    f = rows[:, 0]
    models = rows[:, 1::2] + 1j * rows[:, 2::2]  # open0 open1 short0 short1 load0 load1 T R
    zero = np.zeros(POINTS, complex)
    actual = {"open": two_port(models[:, 0], zero, zero, models[:, 1]),
              "short": two_port(models[:, 2], zero, zero, models[:, 3]),
              "load": two_port(models[:, 4], zero, zero, models[:, 5]),
              "thru": two_port(models[:, 7], models[:, 6], models[:, 6], models[:, 7])}
    actual["isolation"] = actual["load"]

    rng = np.random.default_rng(11)
    x = (f - f[0]) / (f[-1] - f[0])
    fw, rv = ({"ED": smooth(rng, x, 0.02, 0.1), "ES": smooth(rng, x, 0.05, 0.3),
               "ER": smooth(rng, x, 0.5, 1.0, 40), "ET": smooth(rng, x, 0.5, 1.0, 40),
               "EL": smooth(rng, x, 0.05, 0.3), "EX": smooth(rng, x, 1e-3, 1e-2)} for _ in range(2))
    measured = {name: measure(fw, rv, s) for name, s in actual.items()}
    columns = [measured["open"][:, 0, 0], measured["open"][:, 1, 1], measured["short"][:, 0, 0],
               measured["short"][:, 1, 1], measured["load"][:, 0, 0], measured["load"][:, 1, 1],
               measured["thru"][:, 0, 0], measured["thru"][:, 1, 1], measured["thru"][:, 1, 0],
               measured["thru"][:, 0, 1], measured["isolation"][:, 1, 0], measured["isolation"][:, 0, 1]]
    lines = [" ".join(f"{c[i].real!r} {c[i].imag!r}" for c in columns) for i in range(POINTS)]
    out = run([probe, "solve", str(POINTS)], "\n".join(lines) + "\n")
    ours_seconds = float(out[0].split()[1])
    models_seconds = float(out[1].split()[1])
    terms = np.array([[float(v) for v in line.split()] for line in out[2:]])
    terms = terms[:, 0::2] + 1j * terms[:, 1::2]

    frequency = skrf.Frequency.from_f(f, unit="hz")
    net = lambda s: skrf.Network(frequency=frequency, s=s)  # noqa: E731
    order = ("open", "short", "load", "thru")
    ideals = [net(actual[name]) for name in order]
    standards = [net(measured[name]) for name in order]
    isolation = net(measured["isolation"])

    seconds = float("inf")
    for _ in range(PASSES):
        start = time.perf_counter()
        coefs = TwelveTerm(measured=standards, ideals=ideals, n_thrus=1, isolation=isolation).coefs
        seconds = min(seconds, time.perf_counter() - start)

    names = [("forward", "reflection tracking"), ("forward", "directivity"), ("forward", "source match"),
             ("forward", "transmission tracking"), ("forward", "isolation"), ("forward", "load match"),
             ("reverse", "transmission tracking"), ("reverse", "isolation"), ("reverse", "load match"),
             ("reverse", "reflection tracking"), ("reverse", "directivity"), ("reverse", "source match")]
    error = max(np.max(np.abs(terms[:, k] - coefs[f"{d} {n}"]) / np.abs(coefs[f"{d} {n}"]))
                for k, (d, n) in enumerate(names))
    print(f"{POINTS} points, largest relative difference of the twelve terms {error:.3g}")
    print(f"ours:      {POINTS / ours_seconds / 1e6:8.3f} million points/s "
          f"(kit models {100 * models_seconds / ours_seconds:.0f} % of it)")
    print(f"scikit-rf {skrf.__version__} TwelveTerm(...).coefs: {POINTS / seconds / 1e6:8.5f} million points/s, "
          f"ratio {seconds / ours_seconds:.0f}")
    if not error <= TOLERANCE:
        sys.exit(f"the terms differ by {error:.3g}, more than {TOLERANCE}")


if __name__ == "__main__":
    main()
