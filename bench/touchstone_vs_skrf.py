"""Times our Touchstone write + read against Debian's scikit-rf on one two-port file.

Our side is bench/TouchstoneProbe.cpp: the scan range's SaveTouchstone (RI) followed by the
fixture reader's LoadFromFile, once with the file seam's switch that leaves out the save's
two fsyncs and once as the program saves (durable). scikit-rf's side: Network.write_touchstone
of the network it read from our file, followed by Network(file). The passes alternate, one
of ours then one of theirs, so both see the same load; each pass gives a ratio (their time
over ours) and the script prints the median of those ratios beside the ratio of the best
times. Both readers must find the same number of points and scikit-rf's round trip must
keep the values (to 1e-12). The goal is at least 20 at 10001 points and 10 at 201 without
the fsync (the first ratio).

Usage: /usr/bin/python3 cmake/oracle_run.py bench/touchstone_vs_skrf.py <touchstone_probe> [points]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np

warnings.simplefilter("ignore")
import skrf  # noqa: E402

PASSES = 21
TOLERANCE = 1e-12


def main():
    probe = sys.argv[1]
    wanted = int(sys.argv[2]) if len(sys.argv) > 2 else 10001
    with tempfile.TemporaryDirectory() as folder:
        ours = subprocess.Popen([probe, folder, str(wanted)], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        first = ours.stdout.readline().split()
        if len(first) != 2 or first[0] != "points":
            ours.kill()
            sys.exit(f"{probe} failed to start ({ours.wait()})")
        network = skrf.Network(os.path.join(folder, "ours.s2p"))
        points = len(network.f)
        if points != int(first[1]):
            ours.kill()
            sys.exit(f"scikit-rf read {points} points, we read {first[1]}")

        theirs_file = os.path.join(folder, "theirs")
        rows = []
        for _ in range(PASSES):
            ours.stdin.write("pass\n")
            ours.stdin.flush()
            words = ours.stdout.readline().split()
            if len(words) != 6:
                ours.kill()
                sys.exit(f"{probe} failed ({ours.wait()})")
            times = dict(zip(words[0::2], map(float, words[1::2])))
            start = time.perf_counter()
            network.write_touchstone(theirs_file, form="ri")
            back = skrf.Network(theirs_file + ".s2p")
            theirs = time.perf_counter() - start
            rows.append((theirs, times["write"], times["read"], times["sync"]))
        ours.stdin.close()
        if ours.wait() != 0:
            sys.exit(f"{probe} failed ({ours.returncode})")
        error = np.max(np.abs(back.s - network.s) / np.maximum(np.abs(network.s), 1e-300))

    theirs = [r[0] for r in rows]
    nosync = [r[1] + r[2] for r in rows]
    sync = [r[3] for r in rows]
    median_ratio = statistics.median(t / o for t, o in zip(theirs, nosync))
    median_sync = statistics.median(t / o for t, o in zip(theirs, sync))
    best = min(range(len(rows)), key=lambda i: nosync[i])
    print(f"{points} points, two-port RI; scikit-rf {skrf.__version__} round trip differs by {error:.3g}; "
          f"{PASSES} alternated passes")
    print(f"scikit-rf write_touchstone + Network(file): median {statistics.median(theirs) * 1e3:8.3f} ms, "
          f"best {min(theirs) * 1e3:8.3f} ms")
    print(f"ours without fsync:  median {statistics.median(nosync) * 1e3:8.3f} ms (write "
          f"{rows[best][1] * 1e3:.3f}, read {rows[best][2] * 1e3:.3f} at best), "
          f"median ratio {median_ratio:.1f}, best ratio {min(theirs) / min(nosync):.1f}")
    print(f"ours durable (fsync): median {statistics.median(sync) * 1e3:8.3f} ms, "
          f"median ratio {median_sync:.1f}, best ratio {min(theirs) / min(sync):.1f}")
    if error > TOLERANCE:
        sys.exit(f"scikit-rf's own round trip differs by {error:.3g}, more than {TOLERANCE}")


if __name__ == "__main__":
    main()
