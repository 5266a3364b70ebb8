"""Checks the time-domain code against numpy.

The Kaiser window equals numpy.kaiser and the Bessel function numpy.i0, to 1e-13
relative, over the window sizes and betas the transform and the gate use.

Usage: oracle_run.py time_domain_oracle.py <time_domain_probe>
"""
import subprocess
import sys

import numpy as np

failures = []


def run(probe, args, stdin=""):
    done = subprocess.run([probe, *args], input=stdin, capture_output=True, text=True, check=True)
    lines = {}
    for line in done.stdout.splitlines():
        words = line.split()
        lines[words[0]] = np.array([float(w) for w in words[1:]])
    return lines


def check(name, actual, expected, rtol, atol=0.0):
    if actual.shape != expected.shape:
        failures.append(f"{name}: shape {actual.shape} != {expected.shape}")
        return
    off = ~np.isclose(actual, expected, rtol=rtol, atol=atol)
    if off.any():
        worst = int(np.argmax(off))
        failures.append(f"{name}: at {worst}: {actual[worst]!r} != {expected[worst]!r}")


def check_window(probe):
    for n in (2, 3, 64, 401, 20003):
        for beta in (0, 0.5, 6, 13):
            out = run(probe, ["kaiser", str(n), repr(float(beta))])
            expected = np.kaiser(n, beta)
            check(f"kaiser({n}, {beta})", out["w"], expected, 1e-13)
            check(f"sum({n}, {beta})", out["sum"], np.array([expected.sum()]), 1e-12)
            h = (n - 1) / 2
            x = beta * np.sqrt(np.maximum(0, 1 - ((np.arange(n) - h) / h) ** 2))
            x = np.concatenate([x, [beta]])
            got = run(probe, ["i0"], " ".join(repr(float(v)) for v in x))["i0"]
            check(f"i0 at beta {beta}, n {n}", got, np.i0(x), 1e-13)


def main():
    probe = sys.argv[1]
    check_window(probe)
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("time-domain oracle: all checks passed")


main()
