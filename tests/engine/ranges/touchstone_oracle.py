"""Checks the scan range's Touchstone export by reading its files with Debian's scikit-rf.

Random sweeps of random S-parameters (magnitudes over several decades, every phase) are
written as one-port files of S11 and of S22 and as two-port files, in RI, MA and DB, with
the English and the Russian interface. scikit-rf must read each file by its path with its
own default decoding, and find the same frequencies, the system impedance and, in the
file's own number form, every number to 9 significant digits.

After a sweep of port 1 alone, the columns of S12 and S22 hold zeros and their titles say
so ("(not measured)", "(не измерено)") inside the five header lines: scikit-rf must still
read such a file, find the measured columns as written and the others as zeros (-200 dB in
DB form), and the file keeps its lines.

Usage: oracle_run.py touchstone_oracle.py <fixture_sim_probe>
"""
import os
import subprocess
import sys
import tempfile
import warnings

import numpy as np

warnings.simplefilter("ignore")
import skrf  # noqa: E402

RELATIVE = 5.5e-9  # half a unit in the ninth significant digit, and float noise
FORMATS = ("RI", "MA", "DB")


def run_probe(probe, args, stdin):
    done = subprocess.run([probe] + [str(a) for a in args], input=stdin, capture_output=True,
                          text=True, check=False)
    if done.returncode != 0:
        sys.exit(f"{probe} {args} failed ({done.returncode}): {done.stderr}")
    return np.array([float(x) for x in done.stdout.split()])


def in_form(z, form):
    """The two numbers of each value as the file holds them."""
    if form == "RI":
        return z.real, z.imag
    angle = np.degrees(np.angle(z))
    if form == "MA":
        return np.abs(z), angle
    return 20 * np.log10(np.abs(z)), angle


def close(got, want):
    return np.abs(got - want) <= RELATIVE * np.abs(want) + 1e-300


def check(probe, rng, folder, trial, failures):
    n = int(rng.integers(2, 60))
    start = float(rng.uniform(100e6, 500e6))
    stop = float(rng.uniform(600e6, 1.1e9))
    s = 10 ** rng.uniform(-4, 0.5, (n, 4)) * np.exp(1j * rng.uniform(-np.pi, np.pi, (n, 4)))
    stdin = "".join(" ".join(f"{v.real!r} {v.imag!r}" for v in row) + "\n" for row in s)
    files = [(file_type, port2, columns, form_code, form, language,
              os.path.join(folder, f"t{trial}{form}{language}{port2}.s{2 if file_type == 1 else 1}p"))
             for file_type, port2, columns in ((1, 0, [0, 1, 2, 3]), (0, 0, [0]), (0, 1, [3]))
             for form_code, form in enumerate(FORMATS) for language in ("EN", "RU")]
    # One sweep, every file written from it in turn.
    freqs = run_probe(probe, ["touchstone", n, start, stop] + [
        word for file_type, port2, _, form_code, _, language, path in files
        for word in (path, file_type, form_code, port2, language)], stdin)
    for file_type, port2, columns, form_code, form, language, path in files:
        label = f"trial {trial}, type {file_type}, port2 {port2}, {form}, {language}"
        with open(path, "rb") as f:
            raw = f.read()
        try:
            text = raw.decode("utf-8")
            net = skrf.Network(path)
        except (UnicodeDecodeError, ValueError) as e:
            failures.append(f"{label}: not read: {e!r}")
            continue
        date = "! Date: " if language == "EN" else "! Дата: "
        if text.splitlines()[1].find(date) != 0 or not text.endswith("\r\n"):
            failures.append(f"{label}: date line or line ends: {text.splitlines()[1]!r}")
        if net.f.shape != (n,) or not np.all(close(net.f, freqs)):
            failures.append(f"{label}: frequencies {net.f} instead of {freqs}")
            continue
        if not np.allclose(net.z0, 50):
            failures.append(f"{label}: reference impedance {net.z0[0]}")
        # Our columns are S11 S21 S12 S22; a network keeps [[S11, S12], [S21, S22]].
        read = {0: net.s[:, 0, 0]} if file_type != 1 else {
            0: net.s[:, 0, 0], 1: net.s[:, 1, 0], 2: net.s[:, 0, 1], 3: net.s[:, 1, 1]}
        for column in columns:
            got = in_form(read[0 if file_type != 1 else column], form)
            want = in_form(s[:, column], form)
            for part in range(2):
                bad = np.flatnonzero(~close(got[part], want[part]))
                if bad.size:
                    i = bad[0]
                    failures.append(f"{label}: column {column} number {part} at point {i}: "
                                    f"{got[part][i]!r} instead of {want[part][i]!r}")


NOT_MEASURED = {"EN": "(not measured)", "RU": "(не измерено)"}


def check_port1_sweep(probe, rng, folder, trial, failures):
    n = int(rng.integers(2, 60))
    s = 10 ** rng.uniform(-4, 0.5, (n, 4)) * np.exp(1j * rng.uniform(-np.pi, np.pi, (n, 4)))
    stdin = "".join(" ".join(f"{v.real!r} {v.imag!r}" for v in row) + "\n" for row in s)
    # Per file: its type, port2, and per column whether it was measured.
    files = [(file_type, port2, measured, form_code, form, language,
              os.path.join(folder, f"p{trial}{form}{language}{port2}.s{2 if file_type == 1 else 1}p"))
             for file_type, port2, measured in ((1, 0, [True, True, False, False]), (0, 1, [False]), (0, 0, [True]))
             for form_code, form in enumerate(FORMATS) for language in ("EN", "RU")]
    run_probe(probe, ["touchstone", n, 1e8, 1e9, "port1"] + [
        word for file_type, port2, _, form_code, _, language, path in files
        for word in (path, file_type, form_code, port2, language)], stdin)
    for file_type, port2, measured, form_code, form, language, path in files:
        label = f"port 1 sweep, trial {trial}, type {file_type}, port2 {port2}, {form}, {language}"
        with open(path, "rb") as f:
            lines = f.read().decode("utf-8").split("\r\n")
        if len(lines) != 5 + n + 1 or lines[-1] != "":
            failures.append(f"{label}: {len(lines)} lines instead of 5 + {n}")
        titles = lines[3].split("\t")[1:]
        marks = [NOT_MEASURED[language] in title for title in titles]
        if marks != [not m for m in measured]:
            failures.append(f"{label}: titles {titles!r}")
        try:
            net = skrf.Network(path)
        except ValueError as e:
            failures.append(f"{label}: not read: {e!r}")
            continue
        if file_type == 1:
            read = [net.s[:, 0, 0], net.s[:, 1, 0], net.s[:, 0, 1], net.s[:, 1, 1]]
            columns = [0, 1, 2, 3]
        else:
            read = [net.s[:, 0, 0]]
            columns = [3 if port2 else 0]
        for k, column in enumerate(columns):
            if measured[k]:
                for part, (got, want) in enumerate(zip(in_form(read[k], form), in_form(s[:, column], form))):
                    if not np.all(close(got, want)):
                        failures.append(f"{label}: column {column} number {part} differs")
            # A zero is written as -200 dB in DB form, 1e-10 as a linear magnitude.
            elif not np.all(np.abs(read[k]) <= (1.0000001e-10 if form == "DB" else 0)):
                failures.append(f"{label}: column {column} holds {read[k][:3]} instead of zeros")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rng = np.random.default_rng(417)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for trial in range(3):
            check(sys.argv[1], rng, folder, trial, failures)
            check_port1_sweep(sys.argv[1], rng, folder, trial, failures)
    if failures:
        sys.exit("\n".join(failures[:20]))
    print("Touchstone files read back by scikit-rf")


if __name__ == "__main__":
    main()
