"""Times our twelve-term correction step against Debian's scikit-rf on one sweep.

The same 10001 points (random device seen through random error terms) go to our probe,
which corrects them with the scan range's correction step, and to scikit-rf's
TwelveTerm.from_coefs(...).apply_cal. Both results must agree to 1e-12; the script prints
the speeds (best of several passes, one core) and the ratios, against scikit-rf's whole
expression (building the calibration from the terms, then applying it) and against its
apply_cal alone on a calibration built beforehand. The goal is the second ratio, apply_cal
alone, at least 5; the line says so.

Usage: /usr/bin/python3 cmake/oracle_run.py bench/twelve_term_vs_skrf.py <twelve_term_probe>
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
TOLERANCE = 1e-12
PASSES = 7
GOAL = 5.0


def random_complex(rng, scale, offset=0.0):
    return offset + scale * (rng.uniform(-1, 1, POINTS) + 1j * rng.uniform(-1, 1, POINTS))


def main():
    probe = sys.argv[1]
    rng = np.random.default_rng(7)
    # Kept apart from random_terms() of tests/engine/ranges/error_correction_oracle.py: the
    # timing script stands alone beside its probe and imports nothing from a test folder.
    coefs = {}
    for d in ("forward", "reverse"):
        coefs[f"{d} directivity"] = random_complex(rng, 0.1)
        coefs[f"{d} source match"] = random_complex(rng, 0.3)
        coefs[f"{d} reflection tracking"] = random_complex(rng, 0.4, 0.9)
        coefs[f"{d} transmission tracking"] = random_complex(rng, 0.4, 0.8)
        coefs[f"{d} load match"] = random_complex(rng, 0.3)
        coefs[f"{d} isolation"] = random_complex(rng, 0.02)
    frequency = skrf.Frequency(0.3, 3000, POINTS, unit="mhz")
    s = np.empty((POINTS, 2, 2), complex)
    for i in range(2):
        for j in range(2):
            s[:, i, j] = random_complex(rng, 0.7)
    cal = TwelveTerm.from_coefs(frequency, coefs)
    raw = cal.embed(skrf.Network(frequency=frequency, s=s))

    f = lambda name: coefs["forward " + name]
    r = lambda name: coefs["reverse " + name]
    columns = [f("reflection tracking"), f("directivity"), f("source match"),
               f("transmission tracking"), f("isolation"), f("load match"),
               r("transmission tracking"), r("isolation"), r("load match"),
               r("reflection tracking"), r("directivity"), r("source match"),
               raw.s[:, 0, 0], raw.s[:, 1, 0], raw.s[:, 0, 1], raw.s[:, 1, 1]]
    lines = [str(POINTS)]
    for i in range(POINTS):
        lines.append(" ".join(f"{c[i].real!r} {c[i].imag!r}" for c in columns))
    done = subprocess.run([probe], input="\n".join(lines) + "\n", capture_output=True, text=True,
                          check=False)
    if done.returncode != 0:
        sys.exit(f"{probe} failed ({done.returncode}): {done.stderr}")
    out = done.stdout.splitlines()
    ours_seconds = float(out[0].split()[1])
    rows = np.array([[float(x) for x in line.split()] for line in out[1:]])
    ours = rows[:, 0::2] + 1j * rows[:, 1::2]

    def best_of(step):
        seconds = float("inf")
        for _ in range(PASSES):
            start = time.perf_counter()
            result = step()
            seconds = min(seconds, time.perf_counter() - start)
        return seconds, result

    whole_seconds, corrected = best_of(lambda: TwelveTerm.from_coefs(frequency, coefs).apply_cal(raw))
    theirs_seconds, _ = best_of(lambda: cal.apply_cal(raw))
    theirs = np.stack([corrected.s[:, 0, 0], corrected.s[:, 1, 0], corrected.s[:, 0, 1],
                       corrected.s[:, 1, 1]], axis=1)

    error = np.max(np.abs(ours - theirs) / np.maximum(np.abs(theirs), 1e-300))
    print(f"{POINTS} points, largest relative difference {error:.3g}")
    print(f"ours:      {POINTS / ours_seconds / 1e6:8.2f} million points/s")
    print(f"scikit-rf {skrf.__version__}, from_coefs(...).apply_cal: "
          f"{POINTS / whole_seconds / 1e6:8.2f} million points/s, ratio {whole_seconds / ours_seconds:.1f}")
    alone = theirs_seconds / ours_seconds
    print(f"scikit-rf {skrf.__version__}, apply_cal alone:           "
          f"{POINTS / theirs_seconds / 1e6:8.2f} million points/s, ratio {alone:.1f}"
          f"  <- the goal's ratio (>= {GOAL:g}): {'met' if alone >= GOAL else 'short'}")
    if error > TOLERANCE:
        sys.exit(f"the results differ by {error:.3g}, more than {TOLERANCE}")


if __name__ == "__main__":
    main()
