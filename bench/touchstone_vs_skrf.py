"""Times our Touchstone write + read against Debian's scikit-rf on one 10001-point file.

Our side is bench/TouchstoneProbe.cpp: the scan range's SaveTouchstone (RI) followed by the
fixture reader's LoadFromFile, once with the file seam's switch that leaves out the save's
two fsyncs and once as the program saves (durable). scikit-rf's side, in the same run:
Network.write_touchstone of the network it read from our file, followed by Network(file).
Both readers must find the same number of points and scikit-rf's round trip must keep the
values (to 1e-12); the script prints the times (best of several passes, one
core) and the ratios. The goal is at least 20 without the fsync.

Usage: /usr/bin/python3 cmake/oracle_run.py bench/touchstone_vs_skrf.py <touchstone_probe>
"""
import os
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np

warnings.simplefilter("ignore")
import skrf  # noqa: E402

PASSES = 15
TOLERANCE = 1e-12


def main():
    probe = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run([probe, folder], capture_output=True, text=True, check=False)
        if done.returncode != 0:
            sys.exit(f"{probe} failed ({done.returncode}): {done.stderr}")
        ours = {k: float(v) for k, v in (line.split() for line in done.stdout.splitlines())}
        network = skrf.Network(os.path.join(folder, "ours.s2p"))
        points = len(network.f)
        if points != int(ours["points"]):
            sys.exit(f"scikit-rf read {points} points, we read {int(ours['points'])}")

        theirs_file = os.path.join(folder, "theirs")
        seconds = float("inf")
        for _ in range(PASSES):
            start = time.perf_counter()
            network.write_touchstone(theirs_file, form="ri")
            back = skrf.Network(theirs_file + ".s2p")
            seconds = min(seconds, time.perf_counter() - start)
        error = np.max(np.abs(back.s - network.s) / np.maximum(np.abs(network.s), 1e-300))

    print(f"{points} points, two-port RI; scikit-rf {skrf.__version__} round trip differs by {error:.3g}")
    print(f"scikit-rf write_touchstone + Network(file): {seconds * 1e3:8.2f} ms")
    print(f"ours without fsync:  {ours['nosync'] * 1e3:8.2f} ms (write {ours['write'] * 1e3:.2f}, "
          f"read {ours['read'] * 1e3:.2f}), ratio {seconds / ours['nosync']:.1f}")
    print(f"ours durable (fsync): {ours['sync'] * 1e3:8.2f} ms, ratio {seconds / ours['sync']:.1f}")
    if error > TOLERANCE:
        sys.exit(f"scikit-rf's own round trip differs by {error:.3g}, more than {TOLERANCE}")


if __name__ == "__main__":
    main()
