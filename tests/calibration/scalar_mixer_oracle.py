"""Checks the scalar mixer calibration against a numpy evaluation of its formulas.

A channel in frequency-offset mode, port 2 offset from port 1. The script chooses an
error box for each frequency index (F1 at port 1's frequencies, F2 at port 2's), the power
meter's readings P, the reflection G the meter presents and the reference receiver Rref of
each port at each index, and the factory source match X of each port; the probe measures
the kit's standards and the meter's reflection through those boxes and applies the
calibration. Expected, per port q (o the other port):
  - its range at its own frequencies, holding ER, ED, ES of q's reflection at F q and EL of
    the transmission that ends at q at F q;
  - with every power step of q present, the source factor of q
        sqrt(P[q][q]) |1 - ESe[q][q] G[q][q]| / Rref[q][q]
    and the receiver factor of o
        |ET(q -> o) at F o| / (sqrt(P[q][o]) |1 - ESe[q][o] G[q][o]| / Rref[q][o]),
    with ESe = ES, or ES + X ER / (1 - X ED) while the factory correction is on;
  - without them, factors 1 and the transmission flag off.

Usage: scalar_mixer_oracle.py <probe program>
"""
import subprocess
import sys
import tempfile

import numpy as np

N, START, STOP, OFFSET = 11, 1.0e9, 2.0e9, 0.25e9
X = (0.04 + 0.03j, -0.02 + 0.05j)
TERM_TOLERANCE = 1e-9
FACTOR_TOLERANCE = 1e-12


def smooth(rng, n, mag):
    x = np.arange(n) / n
    a, b, c, d = rng.uniform(-1, 1, 4)
    return mag * (1 + 0.3 * a * x) * np.exp(1j * (np.pi * b + 2.5 * c * x + d * x * x))


def random_box(rng):
    """Terms by path: [path][term][point], ER ED ES on 0 and 3, ET EX EL on 1 and 2."""
    box = np.zeros((4, 3, N), complex)
    for path in range(4):
        reflection = path in (0, 3)
        box[path, 0] = smooth(rng, N, 0.9 if reflection else 0.8)
        # The calibration measures no isolation: the boxes have none.
        box[path, 1] = smooth(rng, N, 0.06) if reflection else 0
        box[path, 2] = smooth(rng, N, 0.12)
    return box


def identity_box():
    box = np.zeros((4, 3, N), complex)
    box[:, 0] = 1
    return box


def port_frequencies(q):
    return np.linspace(START, STOP, N) + (OFFSET if q else 0.0)


def reflection_path(p):
    return 3 if p else 0


def expected(boxes, steps, system_correction):
    """Per port: (transmission valid, stimuli, terms [4][N], factor1 [N], factor2 [N])."""
    terms = []
    for q in range(2):
        o = 1 - q
        box = boxes[q]
        refl = box[reflection_path(q)]
        terms.append(np.array([refl[0], refl[1], refl[2], box[2 * o + q][2]]))
    factor1 = [np.ones(N), np.ones(N)]
    factor2 = [np.ones(N), np.ones(N)]
    valid = [0, 0]

    def delivered(q, f):
        p, g, rref = steps[q][f]
        er, ed, es = boxes[f][reflection_path(q)]
        ese = es + X[q] * er / (1 - X[q] * ed) if system_correction else es
        return np.sqrt(p) * np.abs(1 - ese * g) / rref

    for q in range(2):
        o = 1 - q
        if steps[q][0] is None or steps[q][1] is None:
            continue
        factor1[q] = delivered(q, q)
        factor2[o] = np.abs(boxes[o][2 * q + o][0]) / delivered(q, o)
        valid[q] = 1
    return [(valid[q], port_frequencies(q), terms[q], factor1[q], factor2[q]) for q in range(2)]


def probe_input(boxes, steps, system_correction):
    lines = [f"{N} {START!r} {STOP!r} {OFFSET!r} {int(system_correction)}",
             " ".join(f"{z.real!r} {z.imag!r}" for z in X)]
    for f in range(2):
        for i in range(N):
            lines.append(" ".join(f"{z.real!r} {z.imag!r}" for z in boxes[f][:, :, i].reshape(-1)))
    for q in range(2):
        for f in range(2):
            if steps[q][f] is None:
                lines.append("0")
                continue
            p, g, rref = steps[q][f]
            lines.append(str(N))
            lines += [f"{p[i]!r} {g[i].real!r} {g[i].imag!r} {rref[i]!r}" for i in range(N)]
    return "\n".join(lines) + "\n"


def run_probe(probe, text):
    with tempfile.TemporaryDirectory() as root:
        done = subprocess.run([probe, root], input=text, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"probe failed ({done.returncode}): {done.stderr}")
    lines = done.stdout.splitlines()
    if lines and lines[0].startswith("error"):
        return lines[0]
    result = []
    for q in range(2):
        head = lines.pop(0).split()
        if head[:2] != ["port", str(q)] or int(head[3]) != N:
            sys.exit(f"unexpected probe output: {head}")
        rows = np.array([[float(v) for v in lines.pop(0).split()] for _ in range(N)])
        terms = np.array([rows[:, 1 + 2 * k] + 1j * rows[:, 2 + 2 * k] for k in range(4)])
        result.append((int(head[2]), rows[:, 0], terms, rows[:, 9], rows[:, 10]))
    return result


def compare(label, got, want, failures):
    names = ("ER", "ED", "ES", "EL")
    for q in range(2):
        g, w = got[q], want[q]
        where = f"{label}, port {q + 1}"
        if g[0] != w[0]:
            failures.append(f"{where}: transmission valid {g[0]}, expected {w[0]}")
        if not np.allclose(g[1], w[1], rtol=0, atol=1e-3):
            failures.append(f"{where}: stimuli {g[1]}, expected {w[1]}")
        for k in range(4):
            error = np.max(np.abs(g[2][k] - w[2][k]))
            if not error <= TERM_TOLERANCE:
                failures.append(f"{where}: {names[k]} differs by {error:.3g}")
        for name, a, b in (("source factor", g[3], w[3]), ("receiver factor", g[4], w[4])):
            error = np.max(np.abs(a - b) / np.abs(b))
            if not error <= FACTOR_TOLERANCE:
                failures.append(f"{where}: {name} differs by {error:.3g} relative: {a} vs {b}")


def random_steps(rng):
    steps = [[None, None], [None, None]]
    for q in range(2):
        for f in range(2):
            p = rng.uniform(0.2e-3, 2e-3, N)
            g = smooth(rng, N, 0.15)
            rref = rng.uniform(0.5, 2.0, N)
            steps[q][f] = (p, g, rref)
    return steps


def main():
    probe = sys.argv[1]
    rng = np.random.default_rng(20261212)
    failures = []
    boxes = [random_box(rng), random_box(rng)]
    steps = random_steps(rng)
    partial = [list(row) for row in steps]
    partial[1][0] = None  # port 2 lacks its step at F1
    p = rng.uniform(0.5e-3, 1e-3, N)
    unity = [[(p, np.zeros(N, complex), np.sqrt(p))] * 2, [(p, np.zeros(N, complex), np.sqrt(p))] * 2]
    cases = [
        ("factory correction off", boxes, steps, False),
        ("factory correction on", boxes, steps, True),
        ("one power step missing", boxes, partial, True),
        ("identity terms, matched meter, Rref = sqrt(P)", [identity_box(), identity_box()], unity, True),
    ]
    for label, b, s, system_correction in cases:
        got = run_probe(probe, probe_input(b, s, system_correction))
        if isinstance(got, str):
            failures.append(f"{label}: probe answered {got}")
            continue
        want = expected(b, s, system_correction)
        compare(label, got, want, failures)
        if label.startswith("identity"):
            for q in range(2):
                if not (np.allclose(got[q][3], 1, rtol=0, atol=1e-12) and np.allclose(got[q][4], 1, rtol=0, atol=1e-12)):
                    failures.append(f"{label}: port {q + 1} factors are not 1")
    for failure in failures[:20]:
        print(failure)
    if failures:
        sys.exit(f"{len(failures)} checks differ from the oracle")
    print(f"{len(cases)} scalar mixer calibrations agree with numpy")


if __name__ == "__main__":
    main()
