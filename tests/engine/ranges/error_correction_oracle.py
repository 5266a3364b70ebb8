"""Checks the scan range's error correction against independent forward models.

Full two-port: Debian's scikit-rf builds a twelve-term calibration from random error
terms (TwelveTerm.from_coefs) and gives the raw values a random device shows through it
(embed). Full one-port and one-path two-port (enhanced response, load match 0): the
textbook forward models in numpy. The probe stores those raw values as the port-1 and
port-2 replies of a sweep calibrated with the same terms; the corrected S-parameters must
equal the device to 1e-10 relative. Under the full two-port calibration the port-1 replies
alone must announce nothing and leave the corrected values at 0.

Usage: oracle_run.py error_correction_oracle.py <scan_range_probe>
"""
import subprocess
import sys
import warnings

import numpy as np

warnings.simplefilter("ignore")
import skrf  # noqa: E402
from skrf.calibration import TwelveTerm  # noqa: E402

TOLERANCE = 1e-10
POINTS = 201
TERM_NAMES = ("directivity", "source match", "reflection tracking",
              "transmission tracking", "load match", "isolation")


def random_complex(rng, scale, offset=0.0):
    return offset + scale * (rng.uniform(-1, 1, POINTS) + 1j * rng.uniform(-1, 1, POINTS))


def random_terms(rng):
    """Forward and reverse terms as scikit-rf names them."""
    coefs = {}
    for direction in ("forward", "reverse"):
        coefs[f"{direction} directivity"] = random_complex(rng, 0.1)
        coefs[f"{direction} source match"] = random_complex(rng, 0.3)
        coefs[f"{direction} reflection tracking"] = random_complex(rng, 0.4, 0.9)
        coefs[f"{direction} transmission tracking"] = random_complex(rng, 0.4, 0.8)
        coefs[f"{direction} load match"] = random_complex(rng, 0.3)
        coefs[f"{direction} isolation"] = random_complex(rng, 0.02)
    return coefs


def paths(c):
    """Our four paths: (ER, ED, ES), (ET, EX, EL) forward, (ET, EX, EL) reverse, (ER, ED, ES)."""
    f = lambda name: c["forward " + name]
    r = lambda name: c["reverse " + name]
    return [(f("reflection tracking"), f("directivity"), f("source match")),
            (f("transmission tracking"), f("isolation"), f("load match")),
            (r("transmission tracking"), r("isolation"), r("load match")),
            (r("reflection tracking"), r("directivity"), r("source match"))]


def one_port(s, er, ed, es):
    return ed + er * s / (1 - es * s)


def run_probe(probe, mode, terms, measured):
    lines = [str(POINTS)]
    for i in range(POINTS):
        values = [t[i] for path in terms for t in path] + [m[i] for m in measured]
        lines.append(" ".join(f"{v.real!r} {v.imag!r}" for v in values))
    done = subprocess.run([probe, mode], input="\n".join(lines) + "\n", capture_output=True,
                          text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{probe} {mode} failed ({done.returncode}): {done.stderr}")
    out = done.stdout.splitlines()
    head = out[0].split()
    rows = np.array([[float(x) for x in line.split()] for line in out[1:]])
    corrected = rows[:, 0::2] + 1j * rows[:, 1::2]
    return int(head[1]), float(head[2]), corrected


def compare(label, got, want, failures):
    error = np.abs(got - want) / np.maximum(np.abs(want), 1e-300)
    worst = int(np.argmax(error))
    if error[worst] > TOLERANCE:
        failures.append(f"{label}: point {worst} relative error {error[worst]:.3g} "
                        f"(got {got[worst]}, want {want[worst]})")


def main():
    probe = sys.argv[1]
    rng = np.random.default_rng(20240611)
    frequency = skrf.Frequency(0.3, 3000, POINTS, unit="mhz")
    s = np.empty((POINTS, 2, 2), complex)
    s[:, 0, 0] = random_complex(rng, 0.6)
    s[:, 1, 0] = random_complex(rng, 0.7)
    s[:, 0, 1] = random_complex(rng, 0.7)
    s[:, 1, 1] = random_complex(rng, 0.6)
    dut = skrf.Network(frequency=frequency, s=s)
    s11, s21, s12, s22 = s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1]
    failures = []

    # Full two-port through scikit-rf's twelve-term model.
    coefs = random_terms(rng)
    raw = TwelveTerm.from_coefs(frequency, coefs).embed(dut).s
    announced, largest, got = run_probe(probe, "F2", paths(coefs),
                                        [raw[:, 0, 0], raw[:, 1, 0], raw[:, 0, 1], raw[:, 1, 1]])
    if announced != 0 or largest != 0:
        failures.append(f"F2: the port-1 replies announced {announced} points, largest |S| {largest}")
    for k, (name, want) in enumerate((("S11", s11), ("S21", s21), ("S12", s12), ("S22", s22))):
        compare("F2 " + name, got[:, k], want, failures)

    # Full one-port on both ports: each reflection through its own one-port model.
    terms = paths(random_terms(rng))
    m11 = one_port(s11, *terms[0])
    m22 = one_port(s22, *terms[3])
    announced, _, got = run_probe(probe, "F1", terms, [m11, s21, s12, m22])
    if announced != 2 * POINTS:
        failures.append(f"F1: the port-1 replies announced {announced} points, not {2 * POINTS}")
    compare("F1 S11", got[:, 0], s11, failures)
    compare("F1 S22", got[:, 3], s22, failures)

    # One-path two-port of port 1: enhanced response with load match 0.
    terms = paths(random_terms(rng))
    er, ed, es = terms[0]
    et, ex, _ = terms[1]
    m11 = one_port(s11, er, ed, es)
    m21 = ex + et * s21 / (1 - es * s11)
    _, _, got = run_probe(probe, "OP", terms, [m11, m21, s12, s22])
    compare("OP S11", got[:, 0], s11, failures)
    compare("OP S21", got[:, 1], s21, failures)

    if failures:
        sys.exit("\n".join(failures))
    print(f"{POINTS} points: F2 (scikit-rf {skrf.__version__}), F1 and OP agree to {TOLERANCE}")


if __name__ == "__main__":
    main()
