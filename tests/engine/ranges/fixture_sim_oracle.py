"""Checks the scan range's fixture simulation against Debian's scikit-rf.

Port impedance conversion: random 2 x 2 matrices with random real port impedances
different from the system impedance must equal scikit-rf's renormalize_s from Z0 to
[Z1, Z2] in mode 3; with one port converted on a one-port measurement of that port
(mode 1 or 2) the swept column must equal it and the other column stay as it was.

De-embedding and embedding: scikit-rf writes random fixture networks as ".s2p" files at
the sweep frequencies (RI, MA and DB forms, and one at a reference impedance of 75 ohm);
the probe loads them through the range, and scikit-rf reads the same files for its
reference (the 75-ohm one renormalised to the system's 50 ohm), so the reader is checked
too. The results must equal A.inv ** M ** B.inv and A ** M ** B.flipped(), with a thru in
place of a port left out.

Reading: files as scikit-rf writes them (RI, MA and DB forms, a zero transmission written
"-inf" dB among them) and as the program itself exports them (RI, MA, DB, through the
range) load every point, each value equal to what scikit-rf reads from the same file.

Files of other tools: option lines in any order and letter case, with words left out or
a comment after them, after indented comments or a line of blanks, load with scikit-rf's
values; a Touchstone 2.0 file (both data orders, under ".ts" and ".s2p") loads with the
values of its 1.1 twin, digit for digit.

A change of the system impedance: files at 75 and at 50 ohm, loaded at 50 ohm, then the
system impedance set to 75, back to 50, then 30. At each, the fixture network must equal
scikit-rf's renormalisation of the file to that impedance and its de-embedding A.inv ** M
(M at that impedance); back at 50 ohm the output must be the first one, digit for digit.

Usage: oracle_run.py fixture_sim_oracle.py <fixture_sim_probe>
"""
import os
import subprocess
import sys
import tempfile
import warnings

import numpy as np

warnings.simplefilter("ignore")
import skrf  # noqa: E402
from skrf.network import renormalize_s  # noqa: E402

TOLERANCE = 1e-12
POINTS = 101
START, STOP = 100e6, 1.1e9


def run(probe, args, stdin=""):
    done = subprocess.run([probe] + [str(a) for a in args], input=stdin, capture_output=True,
                          text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{probe} {args} failed ({done.returncode}): {done.stderr}")
    return done.stdout.splitlines()


def random_s(rng, scale=0.6):
    return scale * (rng.uniform(-1, 1, (POINTS, 2, 2)) + 1j * rng.uniform(-1, 1, (POINTS, 2, 2)))


def random_fixture(rng):
    """A fixture that passes most of the wave: transmission near 1, small reflections."""
    s = 0.2 * (rng.uniform(-1, 1, (POINTS, 2, 2)) + 1j * rng.uniform(-1, 1, (POINTS, 2, 2)))
    turn = np.exp(1j * rng.uniform(-np.pi, np.pi, (POINTS, 2)))
    s[:, 1, 0] += 0.8 * turn[:, 0]
    s[:, 0, 1] += 0.8 * turn[:, 1]
    return s


def stdin_of(m):
    order = ((0, 0), (1, 0), (0, 1), (1, 1))  # S11 S21 S12 S22
    return "".join(" ".join(f"{m[i][r, c].real!r} {m[i][r, c].imag!r}" for r, c in order) + "\n"
                   for i in range(POINTS))


def simulate(probe, args, m):
    out = run(probe, [args[0], POINTS, START, STOP] + args[1:], stdin_of(m))
    modes = [int(x) for x in out[0].split()[1:]]
    rows = np.array([[float(x) for x in line.split()] for line in out[1:]])
    z = rows[:, 0::2] + 1j * rows[:, 1::2]
    got = np.empty((POINTS, 2, 2), dtype=complex)
    got[:, 0, 0], got[:, 1, 0], got[:, 0, 1], got[:, 1, 1] = z[:, 0], z[:, 1], z[:, 2], z[:, 3]
    return modes, got


def compare(label, got, want, failures):
    error = np.abs(got - want) / np.maximum(np.abs(want), 1.0)
    worst = np.unravel_index(int(np.argmax(error)), error.shape)
    if error[worst] > TOLERANCE:
        failures.append(f"{label}: point {worst[0]} element {worst[1:]} error {error[worst]:.3g} "
                        f"(got {got[worst]}, want {want[worst]})")


def expect_modes(label, got, want, failures):
    if got != want:
        failures.append(f"{label}: modes and passes {got}, expected {want}")


def check_z_conversion(probe, rng, failures):
    for trial in range(3):
        z0 = float(rng.choice([50.0, 75.0, rng.uniform(10, 200)]))
        z1, z2 = (float(x) for x in rng.uniform(5, 300, 2))
        m = random_s(rng)
        cases = (
            ("ALL", z1, z2, [3, 0, 0, 1, 1]),
            ("S11", z1, z0, [1, 0, 0, 1, 0]),
            ("S22", z0, z2, [2, 0, 0, 0, 1]),
        )
        for mask, a, b, modes in cases:
            label = f"Z0 {z0:g} -> [{a:g}, {b:g}], mask {mask}"
            got_modes, got = simulate(probe, ["zconv", z0, a, b, mask], m)
            expect_modes(label, got_modes, modes, failures)
            want = renormalize_s(m, np.full((POINTS, 2), z0), np.tile([a, b], (POINTS, 1)))
            if mask == "S11":
                want[:, :, 1] = m[:, :, 1]
            elif mask == "S22":
                want[:, :, 0] = m[:, :, 0]
            compare(label, got, want, failures)


def check_fixtures(probe, rng, folder, failures):
    freqs = np.array([float(x) for x in run(probe, ["sweep", POINTS, START, STOP])])
    frequency = skrf.Frequency.from_f(freqs, unit="hz")
    networks = {}
    for name, form in (("a", "ri"), ("b", "ma"), ("c", "db")):
        net = skrf.Network(frequency=frequency, s=random_fixture(rng), z0=50, name=name)
        net.write_touchstone(filename=name, dir=folder, form=form)
        path = os.path.join(folder, name + ".s2p")
        networks[name] = (path, skrf.Network(path))
    # A network at another reference impedance: the reader converts it to the system's,
    # which must equal scikit-rf's renormalisation of what it reads from the same file.
    net = skrf.Network(frequency=frequency, s=random_fixture(rng), z0=75, name="d")
    net.write_touchstone(filename="d", dir=folder, form="ri")
    path = os.path.join(folder, "d.s2p")
    at_system = skrf.Network(path)
    at_system.renormalize(50)
    networks["d"] = (path, at_system)
    device = skrf.Network(frequency=frequency, s=random_s(rng), z0=50)
    m = device.s
    thru = skrf.Network(frequency=frequency, s=np.tile([[0, 1], [1, 0]], (POINTS, 1, 1)), z0=50)

    for port1, port2 in (("a", "b"), ("c", None), (None, "b"), ("b", "c"), ("d", "a"), ("c", "d")):
        a = networks[port1][1] if port1 else thru
        b = networks[port2][1] if port2 else thru
        files = [networks[port1][0] if port1 else "-", networks[port2][0] if port2 else "-"]
        label = f"de-embedding {port1} / {port2}"
        got_modes, got = simulate(probe, ["deemb"] + files, m)
        expect_modes(label, got_modes, [0, 3, 0, 1, 1], failures)
        compare(label, got, (a.inv ** device ** b.inv).s, failures)
        label = f"embedding {port1} / {port2}"
        got_modes, got = simulate(probe, ["emb"] + files, m)
        expect_modes(label, got_modes, [0, 0, 3, 1, 1], failures)
        compare(label, got, (a ** device ** b.flipped()).s, failures)


def rows_to_s(lines):
    rows = np.array([[float(x) for x in line.split()] for line in lines])
    z = rows[:, 0::2] + 1j * rows[:, 1::2]
    s = np.empty((len(lines), 2, 2), dtype=complex)
    s[:, 0, 0], s[:, 1, 0], s[:, 0, 1], s[:, 1, 1] = z[:, 0], z[:, 1], z[:, 2], z[:, 3]
    return s


def check_following(probe, rng, folder, failures):
    freqs = np.array([float(x) for x in run(probe, ["sweep", POINTS, START, STOP])])
    frequency = skrf.Frequency.from_f(freqs, unit="hz")
    m = random_s(rng)
    impedances = [50, 75, 50, 30]
    for name, reference in (("e", 75), ("f", 50)):
        net = skrf.Network(frequency=frequency, s=random_fixture(rng), z0=reference, name=name)
        net.write_touchstone(filename=name, dir=folder, form="ri")
        path = os.path.join(folder, name + ".s2p")
        out = run(probe, ["follow", POINTS, START, STOP, path] + impedances, stdin_of(m))
        blocks = []
        while out:
            head = out[0].split()
            count = int(head[2])
            blocks.append((float(head[1]), out[1:1 + count], out[1 + count:1 + count + POINTS]))
            out = out[1 + count + POINTS:]
        if [b[0] for b in blocks] != impedances:
            failures.append(f"file at {reference} ohm: impedances {[b[0] for b in blocks]}")
            continue
        for z0, network, result in blocks:
            label = f"file at {reference} ohm, system at {z0:g} ohm"
            want = skrf.Network(path)
            want.renormalize(z0)
            if len(network) != POINTS:
                failures.append(f"{label}: {len(network)} network points")
                continue
            compare(label + ", network", rows_to_s(network), want.s, failures)
            device = skrf.Network(frequency=frequency, s=m, z0=z0)
            compare(label + ", de-embedding", rows_to_s(result), (want.inv ** device).s, failures)
        if blocks[2][1:] != blocks[0][1:]:
            failures.append(f"file at {reference} ohm: back at 50 ohm the output differs from the first")


def check_reading(probe, rng, folder, failures):
    """Another tool's files and the program's own load whole, with scikit-rf's values."""
    n = 23
    freqs = np.sort(rng.uniform(1e6, 6e9, n))
    frequency = skrf.Frequency.from_f(freqs, unit="hz")
    files = []
    for form in ("ri", "ma", "db"):
        s = random_fixture(rng)[:n]
        s[5, 1, 0] = 0  # a transmission of nothing: "-inf" dB in the DB form
        name = "tool_" + form
        skrf.Network(frequency=frequency, s=s, z0=50, name=name).write_touchstone(
            filename=name, dir=folder, form=form)
        files.append((f"scikit-rf, {form}", os.path.join(folder, name + ".s2p")))
    m = random_s(rng)
    exports = [(os.path.join(folder, f"own_{form}.s2p"), form_code) for form_code, form in enumerate(("ri", "ma", "db"))]
    run(probe, ["touchstone", POINTS, START, STOP] +
        [word for path, code in exports for word in (path, 1, code, 0, "EN")], stdin_of(m))
    files += [(f"the program's own, form {code}", path) for path, code in exports]
    for label, path in files:
        want = skrf.Network(path)
        compare_loaded(label, probe_network(probe, path), want, failures)


def probe_network(probe, path):
    """The probe's lines for a file: "points <k>" and the points, or the refusal."""
    return run(probe, ["network", 2, START, STOP, path])


def compare_loaded(label, out, want, failures):
    """The probe's network of a file against scikit-rf's reading of it."""
    if not out or not out[0].startswith("points "):
        failures.append(f"{label}: {out[:1]}")
        return
    count = int(out[0].split()[1])
    if count != len(want.f):
        failures.append(f"{label}: {count} points loaded of {len(want.f)}")
        return
    rows = np.array([[float(x) for x in line.split()] for line in out[1:]])
    if np.any(np.abs(rows[:, 0] - want.f) > 1e-12 * want.f):
        failures.append(f"{label}: frequencies differ")
    compare(label, rows_to_s([" ".join(line.split()[1:]) for line in out[1:]]), want.s, failures)


def check_touchstone_forms(probe, rng, folder, failures):
    """Option lines as other tools write them, and the lines before them, load with
    scikit-rf's values; a Touchstone 2.0 file of the same network, in either data order
    and under ".ts" or ".s2p", loads with its 1.1 twin's values to the last digit."""
    n = 7
    freqs = np.sort(rng.uniform(1e6, 6e9, n))
    s = random_fixture(rng)[:n]

    def lines(unit, form):
        scale = {"hz": 1, "khz": 1e3, "mhz": 1e6, "ghz": 1e9}[unit]
        text = ""
        for i in range(n):
            words = [repr(freqs[i] / scale)]
            for r, c in ((0, 0), (1, 0), (0, 1), (1, 1)):
                z = s[i, r, c]
                if form == "ri":
                    pair = (z.real, z.imag)
                elif form == "ma":
                    pair = (abs(z), np.degrees(np.angle(z)))
                else:
                    pair = (20 * np.log10(abs(z)), np.degrees(np.angle(z)))
                words += [repr(float(x)) for x in pair]
            text += " ".join(words) + "\n"
        return text

    forms = [
        ("# hz s ri r 50\n", "hz", "ri"),
        ("# Hz s ri r 50\n", "hz", "ri"),
        ("# Hz S RI R 50 ! from a VNA\n", "hz", "ri"),
        ("#Hz S RI R 50\n", "hz", "ri"),
        ("# Hz S RI\n", "hz", "ri"),
        ("# GHz\n", "ghz", "ma"),
        ("#\n", "ghz", "ma"),
        ("   ! measured\n# Hz S RI R 50\n", "hz", "ri"),
        ("   \n# Hz S RI R 50\n", "hz", "ri"),
        ("! at another impedance\n# kHz S DB R 75\n", "khz", "db"),
    ]
    for k, (head, unit, form) in enumerate(forms):
        label = "option line " + repr(head)
        path = os.path.join(folder, f"form{k}.s2p")
        with open(path, "w", encoding="ascii") as f:
            f.write(head + lines(unit, form))
        want = skrf.Network(path)
        want.renormalize(50)
        compare_loaded(label, probe_network(probe, path), want, failures)

    twin = os.path.join(folder, "twin.s2p")
    with open(twin, "w", encoding="ascii") as f:
        f.write("# MHz S RI R 50\n" + lines("mhz", "ri"))
    expected = probe_network(probe, twin)
    data = lines("mhz", "ri").splitlines()
    for order in ("21_12", "12_21"):
        rows = []
        for line in data:
            w = line.split()
            if order == "12_21":
                w = w[:3] + w[5:7] + w[3:5] + w[7:]
            # A point over two lines, as 2.0 allows.
            rows.append(" ".join(w[:5]) + "\n  " + " ".join(w[5:]))
        text = ("! written as 2.0\n[Version] 2.0\n# MHz S RI R 50\n[Number of Ports] 2\n"
                f"[Two-Port Data Order] {order}\n[Number of Frequencies] {n}\n[Network Data]\n" +
                "\n".join(rows) + "\n[End]\n")
        for name in (f"v2_{order}.ts", f"v2_{order}.s2p"):
            path = os.path.join(folder, name)
            with open(path, "w", encoding="ascii") as f:
                f.write(text)
            got = probe_network(probe, path)
            if got != expected:
                failures.append(f"2.0 file {name}: {got[:2]} where its 1.1 twin gives {expected[:2]}")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    probe = sys.argv[1]
    rng = np.random.default_rng(20240517)
    failures = []
    check_z_conversion(probe, rng, failures)
    with tempfile.TemporaryDirectory() as folder:
        check_fixtures(probe, rng, folder, failures)
        check_following(probe, rng, folder, failures)
        check_reading(probe, rng, folder, failures)
        check_touchstone_forms(probe, rng, folder, failures)
    if failures:
        sys.exit("\n".join(failures))
    print("fixture simulation agrees with scikit-rf")


if __name__ == "__main__":
    main()
