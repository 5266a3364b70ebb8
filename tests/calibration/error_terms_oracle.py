"""Checks the calibrator's error terms and the correction they give against the truth
the standards were made from and against Debian's scikit-rf.

The script draws smooth random error terms of both directions over the probe's sweep,
takes the actual standards of two kits from the line formulas of calkit_model_oracle.py
(a factory kit as the probe reports it; a user kit with polynomials, offsets, loss and a
thru whose delay and OffsetZ0 differ from the system impedance's line, so its reflection
is not 0), and gives the probe what the instrument measures on those standards through the
textbook twelve-term forward model, and on a random passive device. The probe puts the
standards into a channel's calibration data, applies a calibration kind and corrects the
device with the terms it installed.

Full two-port (also with a system impedance of 75 ohm): the installed terms equal the
truth to 1e-10 relative and scikit-rf's TwelveTerm coefficients to 1e-9; the corrected
device equals the device to 1e-9. Each other kind is checked where it is exact: response
open and short with no source match (and no directivity without the load), response thru
with neither source nor load match, one-path with no load match, full one-port always;
against OnePort, EnhancedResponse and Normalization where scikit-rf has the kind. Every
row also checks the kind and isolation flag of each installed path, which standards were
discarded and which were kept.

Usage: oracle_run.py error_terms_oracle.py <error_terms_probe>
"""
import os
import subprocess
import sys
import warnings

import numpy as np

warnings.simplefilter("ignore")
import skrf  # noqa: E402
from skrf.calibration import EnhancedResponse, Normalization, OnePort, TwelveTerm  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calkit_model_oracle import expected, OPEN, SHORT, LOAD, THRU  # noqa: E402

TERMS_TOLERANCE = 1e-10
SKRF_TOLERANCE = 1e-9
DUT_TOLERANCE = 1e-9
POINTS, START, STOP = 201, 10e6, 6e9
FACTORY_KIT = 2  # offsets with loss, an open's capacitance and a short's inductance polynomial
SLOTS = ("open0", "open1", "short0", "short1", "load0", "load1", "thru")
KIND_OF_SLOT = {"open": OPEN, "short": SHORT, "load": LOAD, "thru": THRU}
STANDARD_VECTORS = ("open", "short", "load", "thrutrans", "thrumatch", "isolation")
# Standard fields: type C0 C1 C2 C3 L0 L1 L2 L3 delay offsetZ0 loss arb.
USER_KIT = {
    "open0": [OPEN, 8e-14, 2.5e-25, -1.5e-34, 3e-44, 0, 0, 0, 0, 31e-12, 50, 2.2e9, 50],
    "open1": [OPEN, 5e-14, -1e-25, 2e-35, 0, 0, 0, 0, 0, 17e-12, 48, 1.1e9, 50],
    "short0": [SHORT, 0, 0, 0, 0, 2.1e-12, -1.4e-22, 3e-33, -2e-43, 29e-12, 50, 2.4e9, 50],
    "short1": [SHORT, 0, 0, 0, 0, 0, 5e-23, 0, 0, 12e-12, 52, 1.7e9, 50],
    "load0": [LOAD, 0, 0, 0, 0, 0, 0, 0, 0, 5e-12, 50, 2e9, 53],
    "load1": [LOAD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 48.5],
    "thru": [THRU, 0, 0, 0, 0, 0, 0, 0, 0, 87e-12, 42, 3.1e9, 50],
}
SYSTEM_Z0 = 50.0


def run(args, text=""):
    done = subprocess.run(args, input=text, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({done.returncode}): {done.stderr}")
    return done.stdout.splitlines()


def numbers(z):
    return " ".join(f"{v.real!r} {v.imag!r}" for v in np.ravel(z))


def complex_values(words):
    v = np.array([float(x) for x in words])
    return v[0::2] + 1j * v[1::2]


def probe_setup(probe):
    out = run([probe, "frequencies", str(POINTS), repr(START), repr(STOP), str(FACTORY_KIT)])
    f = np.array([float(x) for x in out[0].split()[1:]])
    if len(f) != POINTS:
        sys.exit(f"the probe's sweep has {len(f)} points")
    kit = {}
    for line in out[1:]:
        words = line.split()
        kit[words[1]] = [float(x) for x in words[2:]]
    return f, kit


def ideals(kit, f, z0=SYSTEM_Z0):
    """The actual standards in a system of impedance z0: per port the open, short and load
    reflections, and the thru's transmission T and reflection R (equal at both ends)."""
    def model(slot):
        v = kit[slot]
        kind = int(v[0])
        return expected(kind, z0, np.array(v[1:5]), np.array(v[5:9]), v[9], v[10], v[11], v[12], f)
    out = {name: [model(name + "0")[0], model(name + "1")[0]] for name in ("open", "short", "load")}
    out["T"], out["R"] = model("thru")
    return out


def smooth(rng, f, low, high, turns=0.0):
    """A never-zero complex term over the sweep: magnitude between low and high, phase a slow
    random curve plus `turns` rotations over the sweep (a delay)."""
    x = (f - f[0]) / (f[-1] - f[0])
    a, b = rng.uniform(0.3, 1.5, 2)
    magnitude = low + (high - low) * (0.5 + 0.5 * np.sin(2 * np.pi * a * x + rng.uniform(0, 2 * np.pi)))
    phase = rng.uniform(-np.pi, np.pi) + rng.uniform(-2, 2) * np.sin(np.pi * b * x) - 2 * np.pi * turns * x
    return magnitude * np.exp(1j * phase)


def random_terms(rng, f):
    """Per direction d (0 forward, 1 reverse): ED, ES, ER of port d and ET, EL, EX of the
    direction, all six non-zero."""
    terms = []
    for _ in range(2):
        terms.append({"ED": smooth(rng, f, 0.02, 0.1), "ES": smooth(rng, f, 0.05, 0.3),
                      "ER": smooth(rng, f, 0.5, 1.0, rng.uniform(2, 6)),
                      "ET": smooth(rng, f, 0.5, 1.0, rng.uniform(2, 6)), "EL": smooth(rng, f, 0.05, 0.3),
                      "EX": smooth(rng, f, 1e-3, 1e-2)})
    return terms


def random_dut(rng):
    """A passive two-port per point: singular values below 1."""
    s = np.empty((POINTS, 2, 2), complex)
    for i in range(POINTS):
        a = rng.normal(size=(2, 2)) + 1j * rng.normal(size=(2, 2))
        u, _, vh = np.linalg.svd(a)
        s[i] = u @ np.diag(rng.uniform(0.3, 0.95, 2)) @ vh
    return s


def measure(terms, s):
    """What the instrument reads from a two-port s (points x 2 x 2) through the twelve-term
    model: the flow graph of each direction with the source's directivity, source match and
    tracking, the leakage, and the other port's load match."""
    fw, rv = terms
    s11, s21, s12, s22 = s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1]
    det = s11 * s22 - s12 * s21
    d1 = 1 - fw["ES"] * s11 - fw["EL"] * s22 + fw["ES"] * fw["EL"] * det
    d2 = 1 - rv["EL"] * s11 - rv["ES"] * s22 + rv["ES"] * rv["EL"] * det
    m = np.empty_like(s)
    m[:, 0, 0] = fw["ED"] + fw["ER"] * (s11 - fw["EL"] * det) / d1
    m[:, 1, 0] = fw["EX"] + fw["ET"] * s21 / d1
    m[:, 1, 1] = rv["ED"] + rv["ER"] * (s22 - rv["EL"] * det) / d2
    m[:, 0, 1] = rv["EX"] + rv["ET"] * s12 / d2
    return m


def two_port(s11, s21, s12, s22):
    s = np.empty((POINTS, 2, 2), complex)
    s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1] = s11, s21, s12, s22
    return s


def standards(ideal):
    """The actual standards as two-ports: a reflection standard on each port (no
    transmission), the thru, and loads on both ports for the isolation."""
    zero = np.zeros(POINTS, complex)
    out = {name: two_port(ideal[name][0], zero, zero, ideal[name][1]) for name in ("open", "short", "load")}
    out["thru"] = two_port(ideal["R"], ideal["T"], ideal["T"], ideal["R"])
    out["isolation"] = out["load"]
    return out


def collected(measured):
    """The calibration data's vectors as the calibrator fills them from those sweeps."""
    v = {}
    for name in ("open", "short", "load"):
        v[name, 0], v[name, 1] = measured[name][:, 0, 0], measured[name][:, 1, 1]
    v["thrumatch", 0], v["thrumatch", 1] = measured["thru"][:, 0, 0], measured["thru"][:, 1, 1]
    v["thrutrans", 0], v["thrutrans", 1] = measured["thru"][:, 1, 0], measured["thru"][:, 0, 1]
    v["isolation", 0], v["isolation", 1] = measured["isolation"][:, 1, 0], measured["isolation"][:, 0, 1]
    return v


def kit_lines(user):
    if not user:
        return [f"kit factory {FACTORY_KIT}"]
    return ["kit user"] + [f"std {slot} " + " ".join(repr(float(x)) for x in USER_KIT[slot]) for slot in SLOTS]


def parse_result(out):
    result = {"paths": {}, "left": {}, "error": None}
    for line in out:
        words = line.split()
        if words[0] == "error":
            result["error"] = int(words[1])
        elif words[0] == "path":
            k = int(words[1])
            if words[2] == "none":
                result["paths"][k] = None
            else:
                z = complex_values(words[4:])
                result["paths"][k] = (int(words[2]), int(words[3]), z[0::3], z[1::3], z[2::3])
        elif words[0] == "correction":
            result["correction"] = int(words[1])
        elif words[0] == "left":
            result["left"][words[1], int(words[2])] = int(words[3])
        elif words[0] == "dut":
            z = complex_values(words[1:])
            result["dut"] = two_port(z[0::4], z[1::4], z[2::4], z[3::4])
    return result


def apply(probe, user, kind, port, vectors, dut_raw, z0=SYSTEM_Z0):
    lines = kit_lines(user) + [f"systemz0 {z0!r}", f"kind {kind} {port}"]
    lines += [f"vec {name} {index} {numbers(v)}" for (name, index), v in vectors.items()]
    lines += ["dut " + numbers(dut_raw[:, [0, 1, 0, 1], [0, 0, 1, 1]]), "end"]
    return parse_result(run([probe, "apply", str(POINTS), repr(START), repr(STOP)], "\n".join(lines) + "\n"))


def compare(label, got, want, tolerance, failures, floor=0.0):
    """Largest error relative to the wanted value (or to floor, when larger)."""
    got, want = np.asarray(got), np.asarray(want)
    error = np.abs(got - want) / np.maximum(np.abs(want), max(floor, 1e-300))
    worst = np.unravel_index(int(np.argmax(error)), error.shape)
    if not error[worst] <= tolerance:
        failures.append(f"{label}: point {worst[0]} relative error {error[worst]:.3g} "
                        f"(got {got[worst]}, want {want[worst]})")


def check_paths(label, result, want_paths, failures):
    """want_paths: path -> (kind, isol, term1, term2, term3) or None."""
    for k in range(4):
        got, want = result["paths"].get(k, "missing"), want_paths.get(k)
        if want is None or got is None or got == "missing":
            if not (want is None and got is None):
                failures.append(f"{label}: path {k} is {'absent' if got is None else got}, "
                                f"want {'none' if want is None else 'installed'}")
            continue
        if got[:2] != want[:2]:
            failures.append(f"{label}: path {k} kind and isolation {got[:2]}, want {want[:2]}")
        for n in range(3):
            compare(f"{label} path {k} term {n + 1}", got[2 + n], want[2 + n], TERMS_TOLERANCE, failures,
                    floor=1e-12)


def cleared(kind, port):
    own = {0: ("thrutrans", "thrumatch", "isolation"), 1: ("open", "load"), 2: ("short", "load"),
           3: ("open", "short", "load"), 4: STANDARD_VECTORS}[kind] if kind != 5 else STANDARD_VECTORS
    ports = (0, 1) if kind == 5 else (port,)
    return {(name, p) for name in own for p in ports}


def check_left(label, result, vectors, gone, failures):
    for key, v in vectors.items():
        want = 0 if key in gone else len(v)
        if result["left"].get(key) != want:
            failures.append(f"{label}: {key} holds {result['left'].get(key)} values, want {want}")


def network(f, s):
    return skrf.Network(frequency=skrf.Frequency.from_f(f, unit="hz"), s=s)


def one_port_network(f, s):
    return network(f, np.asarray(s).reshape(-1, 1, 1))


def effective_reflection(dut, terms, port):
    """The reflection at a port with the other port ended in the direction's load match."""
    s11, s21, s12, s22 = dut[:, 0, 0], dut[:, 1, 0], dut[:, 0, 1], dut[:, 1, 1]
    el = terms[port]["EL"]
    if port == 0:
        return s11 + s21 * s12 * el / (1 - s22 * el)
    return s22 + s12 * s21 * el / (1 - s11 * el)


def full_two_port(probe, f, ideal, user, isolation, rng, failures, z0=SYSTEM_Z0):
    label = f"F2 {'user' if user else 'factory'} kit, Z0 {z0:g}, isolation {'on' if isolation else 'off'}"
    terms = random_terms(rng, f)
    if not isolation:
        for d in terms:
            d["EX"] = np.zeros(POINTS, complex)
    actual = standards(ideal)
    measured = {name: measure(terms, s) for name, s in actual.items()}
    vectors = collected(measured)
    if not isolation:
        del vectors["isolation", 0], vectors["isolation", 1]
    dut = random_dut(rng)
    raw = measure(terms, dut)
    result = apply(probe, user, 5, 2, vectors, raw, z0)
    if result["error"] is not None:
        failures.append(f"{label}: error {result['error']}")
        return
    want = {0: (5, 0, terms[0]["ER"], terms[0]["ED"], terms[0]["ES"]),
            1: (5, int(isolation), terms[0]["ET"], terms[0]["EX"], terms[0]["EL"]),
            2: (5, int(isolation), terms[1]["ET"], terms[1]["EX"], terms[1]["EL"]),
            3: (5, 0, terms[1]["ER"], terms[1]["ED"], terms[1]["ES"])}
    check_paths(label, result, want, failures)
    check_left(label, result, vectors, cleared(5, 2), failures)
    if result.get("correction") != 1:
        failures.append(f"{label}: the correction is not on")
    for n, (i, j) in enumerate(((0, 0), (1, 0), (0, 1), (1, 1))):
        compare(f"{label} device S{i + 1}{j + 1}", result["dut"][:, i, j], dut[:, i, j], DUT_TOLERANCE, failures,
                floor=0.05)

    order = ("open", "short", "load", "thru")
    ideal_networks = [network(f, actual[name]) for name in order]
    measured_networks = [network(f, measured[name]) for name in order]
    iso = network(f, measured["isolation"]) if isolation else None
    cal = TwelveTerm(measured=measured_networks, ideals=ideal_networks, n_thrus=1, isolation=iso)
    coefs = cal.coefs
    ours = result["paths"]
    for direction, (refl, trans) in (("forward", (0, 1)), ("reverse", (3, 2))):
        for name, path, n in (("reflection tracking", refl, 2), ("directivity", refl, 3), ("source match", refl, 4),
                              ("transmission tracking", trans, 2), ("isolation", trans, 3),
                              ("load match", trans, 4)):
            compare(f"{label} against scikit-rf {direction} {name}", ours[path][n], coefs[f"{direction} {name}"],
                    SKRF_TOLERANCE, failures, floor=1e-12)
    corrected = cal.apply_cal(network(f, raw)).s
    compare(f"{label} device against scikit-rf", result["dut"], corrected, SKRF_TOLERANCE, failures, floor=0.05)


def partial_kind(probe, f, ideal, kind, port, optional, rng, failures):
    """Kinds 0 to 4 in the domain where each is exact."""
    label = f"kind {kind} port {port + 1}{' with its optional standard' if optional else ''}"
    terms = random_terms(rng, f)
    d = terms[port]
    zero = np.zeros(POINTS, complex)
    if kind in (1, 2):
        d["ES"] = zero
        if not optional:
            d["ED"] = zero
    if kind == 0:
        d["ES"], d["EL"] = zero, zero
    if kind == 4:
        d["EL"] = zero
    if kind in (0, 4) and not optional:
        d["EX"] = zero
    actual = standards(ideal)
    measured = {name: measure(terms, s) for name, s in actual.items()}
    vectors = collected(measured)
    if not optional:
        # The optional standard was not measured: load for kinds 1 and 2, isolation for 0 and 4.
        vectors.pop(("load" if kind in (1, 2) else "isolation", port), None)
    dut = random_dut(rng)
    raw = measure(terms, dut)
    result = apply(probe, False, kind, port, vectors, raw)
    if result["error"] is not None:
        failures.append(f"{label}: error {result['error']}")
        return
    refl, trans = (3, 2) if port else (0, 1)
    want = {}
    if kind in (1, 2, 3, 4):
        want[refl] = (kind, int(optional and kind in (1, 2)), d["ER"], d["ED"], d["ES"])
    if kind in (0, 4):
        want[trans] = (kind, int(optional), d["ET"], d["EX"], zero)
    check_paths(label, result, want, failures)
    check_left(label, result, vectors, cleared(kind, port), failures)

    got = result["dut"]
    p, q = port, 1 - port
    if kind in (1, 2, 3):
        compare(f"{label} device reflection", got[:, p, p], effective_reflection(dut, terms, port), DUT_TOLERANCE,
                failures, floor=0.05)
    if kind == 4:
        compare(f"{label} device reflection", got[:, p, p], dut[:, p, p], DUT_TOLERANCE, failures, floor=0.05)
    if kind in (0, 4):
        compare(f"{label} device transmission", got[:, q, p], dut[:, q, p], DUT_TOLERANCE, failures, floor=0.05)

    # scikit-rf where it has the kind.
    def reflect(name):
        return one_port_network(f, measured[name][:, p, p])

    def ideal_reflect(name):
        return one_port_network(f, actual[name][:, p, p])

    if kind == 3:
        cal = OnePort(measured=[reflect(n) for n in ("open", "short", "load")],
                      ideals=[ideal_reflect(n) for n in ("open", "short", "load")])
        for name, n in (("reflection tracking", 2), ("directivity", 3), ("source match", 4)):
            compare(f"{label} against scikit-rf {name}", result["paths"][refl][n], cal.coefs[name], SKRF_TOLERANCE,
                    failures)
        compare(f"{label} device against scikit-rf", got[:, p, p],
                cal.apply_cal(one_port_network(f, raw[:, p, p])).s[:, 0, 0], SKRF_TOLERANCE, failures, floor=0.05)
    if kind in (1, 2) and not optional:
        # Response without the load: the reading divided by the standard's response relative
        # to its model.
        name = "open" if kind == 1 else "short"
        cal = Normalization(measured=[one_port_network(f, measured[name][:, p, p] / actual[name][:, p, p])],
                            ideals=[ideal_reflect(name)])
        compare(f"{label} device against scikit-rf", got[:, p, p],
                cal.apply_cal(one_port_network(f, raw[:, p, p])).s[:, 0, 0], SKRF_TOLERANCE, failures, floor=0.05)
    if kind == 0 and not optional:
        thru = measured["thru"][:, q, p] / ideal["T"]
        cal = Normalization(measured=[network(f, np.repeat(thru, 4).reshape(-1, 2, 2))], ideals=[network(f, actual["thru"])])
        compare(f"{label} device against scikit-rf", got[:, q, p], cal.apply_cal(network(f, raw)).s[:, q, p],
                SKRF_TOLERANCE, failures, floor=0.05)
    if kind == 4:
        # One direction only: both ports of the networks carry this direction's readings.
        def symmetric(s):
            out = np.empty_like(s)
            out[:, p, p] = out[:, q, q] = s[:, p, p]
            out[:, q, p] = out[:, p, q] = s[:, q, p]
            return network(f, out)
        order = ("open", "short", "load", "thru")
        iso = symmetric(measured["isolation"]) if optional else None
        cal = EnhancedResponse(measured=[symmetric(measured[n]) for n in order],
                               ideals=[network(f, actual[n]) for n in order], n_thrus=1, source_port=port + 1,
                               isolation=iso)
        direction = "reverse" if port else "forward"
        for name, path, n in (("reflection tracking", refl, 2), ("directivity", refl, 3), ("source match", refl, 4),
                              ("transmission tracking", trans, 2), ("isolation", trans, 3)):
            compare(f"{label} against scikit-rf {name}", result["paths"][path][n], cal.coefs[f"{direction} {name}"],
                    SKRF_TOLERANCE, failures, floor=1e-12)
        corrected = cal.apply_cal(network(f, raw)).s
        compare(f"{label} device reflection against scikit-rf", got[:, p, p], corrected[:, p, p], SKRF_TOLERANCE,
                failures, floor=0.05)
        compare(f"{label} device transmission against scikit-rf", got[:, q, p], corrected[:, q, p], SKRF_TOLERANCE,
                failures, floor=0.05)


def main():
    probe = sys.argv[1]
    f, factory = probe_setup(probe)
    factory_ideal = ideals(factory, f)
    user_ideal = ideals(USER_KIT, f)
    if np.max(np.abs(user_ideal["R"])) < 0.05:
        sys.exit("the user kit's thru should reflect")
    rng = np.random.default_rng(20261212)
    failures = []
    for user in (False, True):
        for isolation in (True, False):
            full_two_port(probe, f, user_ideal if user else factory_ideal, user, isolation, rng, failures)
    # The models follow the store's system impedance at the moment of applying.
    full_two_port(probe, f, ideals(USER_KIT, f, 75.0), True, True, rng, failures, 75.0)
    rows = [(0, 0, True), (0, 1, False), (1, 1, True), (1, 0, False), (2, 0, True), (2, 1, False),
            (3, 0, False), (3, 1, False), (4, 0, True), (4, 1, False)]
    for kind, port, optional in rows:
        partial_kind(probe, f, factory_ideal, kind, port, optional, rng, failures)
    for failure in failures[:30]:
        print(failure)
    if failures:
        sys.exit(f"{len(failures)} checks failed")
    print(f"{POINTS} points: full two-port with two kits and {len(rows)} rows of the other kinds agree "
          f"with the truth and scikit-rf {skrf.__version__}")


if __name__ == "__main__":
    main()
