# The built main program started again and again in demo mode with VXI-11 on, and a
# controller that links the moment rpcbind lists the bridge: its first *IDN? is answered,
# with the instrument's serial number, on every start. Each program is ended with SIGTERM
# and its bridge's mapping gone before the next one starts.
#
# A start under the sanitizers takes seconds, so the starts are shared among workers, each
# in network and mount namespaces of its own with an rpcbind of its own (one VXI-11 server
# per machine, as the program sees it): the same starts, in a fraction of the time.
#
#   first_link_cases.py KVEZO KVEZO_REMOTE [--worker FIRST COUNT]

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

import program_cases
from gpib_lifecycle import (ABORT_PROGRAM, Cases, CORE_PROGRAM, CORE_VERSION, REMOVAL_SECONDS, PortLookup, exit_now,
                            lxi, reap, run_cases, unlisted_within, wait_until)
from program_cases import END_SECONDS, START_SECONDS, Program

os.rmdir(program_cases.WORK)  # made empty at import; this script's folder is its own
STARTS = 50
WORKERS = 2


def serial_of(identity):
    """The third field of an identification, or None when it has no such field."""
    fields = [field.strip() for field in identity.split(",")]
    return fields[2] if len(fields) == 4 else None


def one_start(cases, number):
    """One start and its first link. A bridge that never comes up is a failure: the
    program gives it a generous bound and says why it ended."""
    name = "start %d" % number
    program = Program("start-%d" % number)

    # The controller's own lookup, on one connection kept for the start.
    lookup = PortLookup()

    def listed_or_ended():
        return bool(lookup.port(CORE_PROGRAM, CORE_VERSION)) or program.process.poll() is not None

    listed = wait_until(listed_or_ended, START_SECONDS, 0.005)
    lookup.close()
    identity = lxi("*IDN?") if listed and program.process.poll() is None else None
    cases.ok(name + ": the bridge is listed", identity is not None,
             "after %s; %s" % ("the program's end" if listed else "%d s" % START_SECONDS, program.log()))
    if identity is not None:
        cases.ok(name + ": the first *IDN? is answered with the serial number", bool(serial_of(identity)), identity)
    program.process.send_signal(signal.SIGTERM)
    cases.check(name + ": the program ends with 0", 0, reap(program.process.pid, END_SECONDS))
    cases.check(name + ": the mappings are gone within %d s" % REMOVAL_SECONDS, [],
                unlisted_within((CORE_PROGRAM, ABORT_PROGRAM), REMOVAL_SECONDS))


def starts(cases, first, count):
    """`count` starts numbered from `first`, each counted."""
    for number in range(first, first + count):
        one_start(cases, number)


def end_with_parent():
    """A worker whose parent is gone (the run's bound was reached) ends, its cleanup run."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None).prctl(pr_set_pdeathsig, signal.SIGTERM, 0, 0, 0)


def worker(first, count):
    """Inside namespaces of its own: a loopback, a private /run and an rpcbind."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if subprocess.run(["ip", "link", "set", "lo", "up"]).returncode != 0 or \
            subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run"]).returncode != 0:
        print("FAILED: worker %d: no namespace of its own" % first)
        return 1
    program_cases.WORK = tempfile.mkdtemp(prefix="gpib-first-link-%d-" % first)
    return run_cases(lambda cases, _rpcbind: starts(cases, first, count), program_cases.STARTED, program_cases.WORK)


def main():
    """The workers' lines as they come, and every start counted."""
    started = time.monotonic()
    share = -(-STARTS // WORKERS)
    workers = []
    for first in range(1, STARTS + 1, share):
        count = min(share, STARTS + 1 - first)
        workers.append(subprocess.Popen(["unshare", "--net", "--mount", "--propagation", "private", sys.executable,
                                         "-u", __file__, sys.argv[1], sys.argv[2], "--worker", str(first),
                                         str(count)], stdout=subprocess.PIPE, text=True,
                                        preexec_fn=end_with_parent))
    cases = Cases()
    answered = 0
    for process in workers:
        for line in process.stdout:
            print(line, end="")
            answered += line.startswith("ok: ") and "first *IDN? is answered" in line
        cases.check("worker %d ends with 0" % process.pid, 0, process.wait())
    cases.check("starts whose first *IDN? showed the serial number", STARTS, answered)
    print("%d starts in %.1f s" % (STARTS, time.monotonic() - started))
    return cases.finish()


if __name__ == "__main__":
    if len(sys.argv) == 6 and sys.argv[3] == "--worker":
        exit_now(worker(int(sys.argv[4]), int(sys.argv[5])))
    exit_now(main())
