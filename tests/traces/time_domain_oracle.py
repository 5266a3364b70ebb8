"""Checks the time-domain code against numpy.

The Kaiser window equals numpy.kaiser and the Bessel function numpy.i0, to 1e-13
relative, over the window sizes and betas the transform and the gate use.

The transform of random data, all three types, over the whole time range and over a
narrow window off centre, equals a direct evaluation of its defining sum (with the step's
DC ramp) within 1e-9 of the largest reference magnitude. The gate equals its steps done
with numpy.fft and numpy.kaiser within 1e-9, every shape, band-pass and notch.

Usage: oracle_run.py time_domain_oracle.py <time_domain_probe>
"""
import sys

import numpy as np
from probe_session import ProbeSession

failures = []


def run(probe, args, stdin=""):
    lines = {}
    for line in probe.run(args, stdin).splitlines():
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


def sweep_text(f1, f2, x):
    return f"{len(x)} {f1!r} {f2!r}\n" + "".join(f"{v.real!r} {v.imag!r}\n" for v in x)


def complex_line(numbers):
    return numbers[0::2] + 1j * numbers[1::2]


def check_close(name, actual, expected, tol=1e-9):
    if actual.shape != expected.shape:
        failures.append(f"{name}: shape {actual.shape} != {expected.shape}")
        return
    err = np.abs(actual - expected)
    worst = int(np.argmax(err))
    if err[worst] > tol * np.max(np.abs(expected)):
        failures.append(f"{name}: at {worst}: {actual[worst]!r} != {expected[worst]!r}")


def reference_transform(x, f1, f2, ttype, beta, start, stop, outputs):
    n = len(x)
    span = f2 - f1
    if ttype == 0:
        w = np.kaiser(n, beta)
        b = x * w / w.sum()
        period, h0 = (n - 1) / span, n * (f2 / span - 1)
    else:
        w = np.kaiser(2 * n + 1, beta)
        b = np.empty(2 * n + 1, complex)
        if ttype == 2:
            b[:n] = np.conj(x[::-1])
            b[n] = x[0].real
            b[n + 1:] = x
            b = b * w / w.sum()
        else:
            b[:n] = -np.conj(x[::-1]) / (2j * np.pi * (n - np.arange(n)))
            b[n] = x[0].real / 2
            b[n + 1:] = x / (2j * np.pi * (np.arange(n) + 1))
            b = b * w
        period, h0 = n / f2, -n
    t = start + outputs * (stop - start) / (n - 1)
    phase = np.outer(t / period, np.arange(len(b)) + h0)
    y = np.exp(2j * np.pi * np.mod(phase, 1.0)) @ b
    if ttype == 1:
        y = y + t * f1 * x[0].real
    return y


def check_transform(probe, rng):
    for n, f1, f2, every in ((201, 1e7, 2.01e9, True), (1601, 3e8, 3e9, True), (10001, 1e8, 2.9e9, False)):
        x = rng.normal(size=n) + 1j * rng.normal(size=n)
        text = sweep_text(f1, f2, x)
        if every:
            outputs = np.arange(n)
        else:
            outputs = np.unique(np.concatenate([[0, n - 1], rng.choice(n, 120, replace=False)]))
        for ttype in (0, 1, 2):
            for start, stop in ((-1.0, 1.0), (3.1e-9, 4.7e-9)):
                out = run(probe, ["transform", str(ttype), "4.5", repr(start), repr(stop)], text)
                lo, hi = out["limits"]
                y = complex_line(out["y"])[outputs]
                expected = reference_transform(x, f1, f2, ttype, 4.5, lo, hi, outputs)
                check_close(f"transform n {n} type {ttype} {lo}..{hi}", y, expected)


def reference_gate(x, freq, gtype, shape, start, stop):
    n = len(x)
    period = (n - 1) / (freq[-1] - freq[0])
    rel = (stop - start) / period
    centre = (start + stop) / 2
    if gtype == 1:
        rel, centre = 1 - rel, centre + period / 2
    u = x * np.exp(2j * np.pi * freq * centre)
    u = np.concatenate([u, u[::-1]])
    u = np.fft.ifft(u) * (2 * n)
    m = int(2 * n * (1.0, 0.75, 0.375, 0.1875)[shape])
    m -= m % 2
    w = np.kaiser(m, (4.3, 6.53, 5.32, 6.75)[shape])
    kernel = np.zeros(2 * n, complex)
    k = np.arange(m) - m // 2
    kernel[k % (2 * n)] = rel * np.sinc(rel * k) * w
    kernel = np.fft.ifft(kernel) * (2 * n)
    if abs(kernel[0]) != 0:
        kernel = kernel / kernel[0]
    u = np.fft.fft(u * kernel)
    return u[:n] * np.exp(-2j * np.pi * freq * centre) / (2 * n)


def check_gate(probe, rng):
    for n, f1, f2 in ((201, 1e9, 3e9), (1000, 5e8, 2.5e9)):
        x = rng.normal(size=n) + 1j * rng.normal(size=n)
        text = sweep_text(f1, f2, x)
        for gtype in (0, 1):
            for shape in range(4):
                out = run(probe, ["gate", str(gtype), str(shape), "-1e-9", "6e-9"], text)
                lo, hi = out["limits"]
                expected = reference_gate(x, out["freq"], gtype, shape, lo, hi)
                check_close(f"gate n {n} type {gtype} shape {shape}", complex_line(out["y"]), expected)


def main():
    probe = ProbeSession(sys.argv[1])
    rng = np.random.default_rng(1604)
    check_window(probe)
    check_transform(probe, rng)
    check_gate(probe, rng)
    probe.close()
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("time-domain oracle: all checks passed")


main()
