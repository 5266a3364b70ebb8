"""A full two-port calibration from end to end: a fake instrument answers the real scanner
with what the twelve-term model gives for each standard and for a device, the standards
are swept and collected, the calibration applied, and the device swept again.

The values travel in single-precision reply records, so the corrected device can only
equal the truth within what that rounding allows. The bound is derived here, per point and
parameter, to first order: each value sent is off by at most u = 2^-24 of its magnitude,
and the correction is a rational function of the sixteen values of a point (twelve
standard readings and the four device readings), so its error is at most the sum of
|dy/dx| u |x| over them; twice that covers the higher orders. The derivatives are central
differences of scikit-rf's TwelveTerm solve and apply. The same rounded values given to
scikit-rf must give our result, and our installed terms its coefficients, to 1e-9.

Usage: oracle_run.py calibration_sweep_oracle.py <error_terms_probe>
"""
import os
import subprocess
import sys
import warnings

import numpy as np

warnings.simplefilter("ignore")
import skrf  # noqa: E402
from skrf.calibration import TwelveTerm  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import error_terms_oracle as oracle  # noqa: E402

SKRF_TOLERANCE = 1e-9
UNIT_ROUNDOFF = 2.0 ** -24
STEP = 1e-6  # relative step of the central differences
ORDER = ("open", "short", "load", "thru")
PARAMETERS = ((0, 0), (1, 0), (0, 1), (1, 1))  # S11 S21 S12 S22


def as_sent(s):
    """Each part rounded to single precision, as a reply record carries it."""
    return s.astype(np.complex64).astype(complex)


def solve_and_correct(f, readings, ideal_networks):
    """scikit-rf's twelve-term calibration from the standards' readings, applied to the
    device's; returns the calibration and the corrected device (points x 2 x 2)."""
    measured = [oracle.network(f, readings[name]) for name in ORDER]
    cal = TwelveTerm(measured=measured, ideals=ideal_networks, n_thrus=1,
                     isolation=oracle.network(f, readings["isolation"]))
    return cal, cal.apply_cal(oracle.network(f, readings["dut"])).s


# The readings a point's correction depends on: (standard, i, j) of the reflection
# standards on their own ports, both of the thru's, the isolation's transmissions and all
# four of the device.
INPUTS = ([(name, p, p) for name in ("open", "short", "load") for p in (0, 1)]
          + [("thru", i, j) for i, j in PARAMETERS]
          + [("isolation", 1, 0), ("isolation", 0, 1)]
          + [("dut", i, j) for i, j in PARAMETERS])


def rounding_bound(f, readings, ideal_networks):
    bound = np.zeros((oracle.POINTS, 2, 2))
    for name, i, j in INPUTS:
        x = readings[name][:, i, j]
        h = STEP * np.abs(x)
        shifted = []
        for sign in (1, -1):
            moved = {k: v.copy() for k, v in readings.items()}
            moved[name][:, i, j] = x + sign * h
            shifted.append(solve_and_correct(f, moved, ideal_networks)[1])
        derivative = np.abs(shifted[0] - shifted[1]) / (2 * h)[:, None, None]
        bound += derivative * UNIT_ROUNDOFF * np.abs(x)[:, None, None]
    return 2 * bound


def main():
    probe = sys.argv[1]
    f, factory = oracle.probe_setup(probe)
    ideal = oracle.ideals(factory, f)
    rng = np.random.default_rng(20261213)
    terms = oracle.random_terms(rng, f)
    actual = oracle.standards(ideal)
    readings = {name: oracle.measure(terms, s) for name, s in actual.items()}
    dut = oracle.random_dut(rng)
    readings["dut"] = oracle.measure(terms, dut)

    lines = oracle.kit_lines(False) + [f"systemz0 {oracle.SYSTEM_Z0!r}"]
    for name in ORDER + ("isolation",):
        s = readings[name]
        lines.append(f"standard {name} " + oracle.numbers(s[:, [0, 1, 0, 1], [0, 0, 1, 1]]))
    lines += ["dut " + oracle.numbers(readings["dut"][:, [0, 1, 0, 1], [0, 0, 1, 1]]), "end"]
    out = oracle.run([probe, "sweep", str(oracle.POINTS), repr(oracle.START), repr(oracle.STOP)],
                     "\n".join(lines) + "\n")
    result = oracle.parse_result(out)
    got = result["dut"]

    ideal_networks = [oracle.network(f, actual[name]) for name in ORDER]
    sent = {name: as_sent(s) for name, s in readings.items()}
    cal, theirs = solve_and_correct(f, sent, ideal_networks)
    bound = rounding_bound(f, sent, ideal_networks)

    failures = []
    for i, j in PARAMETERS:
        label = f"S{i + 1}{j + 1}"
        error = np.abs(got[:, i, j] - dut[:, i, j])
        worst = int(np.argmax(error / bound[:, i, j]))
        if not error[worst] <= bound[worst, i, j]:
            failures.append(f"{label}: point {worst} differs from the device by {error[worst]:.3g}, "
                            f"more than the rounding allows ({bound[worst, i, j]:.3g})")
        # The bound must hold for scikit-rf's result from the same values too, or it is wrong.
        if np.any(np.abs(theirs[:, i, j] - dut[:, i, j]) > bound[:, i, j]):
            failures.append(f"{label}: scikit-rf's result exceeds the derived bound")
        oracle.compare(f"{label} against scikit-rf", got[:, i, j], theirs[:, i, j], SKRF_TOLERANCE, failures,
                       floor=0.05)
    paths = result["paths"]
    for direction, (refl, trans) in (("forward", (0, 1)), ("reverse", (3, 2))):
        for name, path, n in (("reflection tracking", refl, 2), ("directivity", refl, 3), ("source match", refl, 4),
                              ("transmission tracking", trans, 2), ("isolation", trans, 3), ("load match", trans, 4)):
            if paths.get(path) is None:
                failures.append(f"path {path} was not installed")
                continue
            oracle.compare(f"{direction} {name} against scikit-rf", paths[path][n], cal.coefs[f"{direction} {name}"],
                           SKRF_TOLERANCE, failures)
    for failure in failures[:30]:
        print(failure)
    if failures:
        sys.exit(f"{len(failures)} checks failed")
    print(f"{oracle.POINTS} points swept: the device within the single-precision bound (largest "
          f"{bound.max():.3g}, error {np.max(np.abs(got - dut)):.3g}), scikit-rf {skrf.__version__} "
          f"to {SKRF_TOLERANCE}")


if __name__ == "__main__":
    main()
