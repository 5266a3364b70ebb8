# The README's three-sweep pyvisa example, run as the README prints it against the built
# main program in demo mode (VXI-11 on, the namespace's own rpcbind), with the IF bandwidth
# at 100 Hz so that a sweep lasts about two seconds, beside a second pyvisa controller that
# presets the instrument now and then (0.8 to 4.5 s apart) and asks *OPC? after each:
# without a lock, and with the lock around its preset and query as the README's sharing
# paragraph asks. Each run ends with 0 and prints what the README prints.
#
#   readme_sweeps_cases.py KVEZO KVEZO_REMOTE README RUNS

import os
import random
import subprocess
import sys
import tempfile
import threading
import time

import program_cases
from gpib_lifecycle import PATIENCE_SECONDS, RESOURCE, exit_now, pyvisa_manager, reap, run_cases
from program_cases import END_SECONDS, Program, bridge_started

os.rmdir(program_cases.WORK)  # made empty at import; this script's folder is its own
program_cases.WORK = tempfile.mkdtemp(prefix="gpib-readme-sweeps-")
README = sys.argv[3]
RUNS = int(sys.argv[4])


def readme_example(heading):
    """The first shell example after `heading` in the README: the Python it feeds to
    python3, and the lines it prints."""
    lines = open(README).read().split("\n")
    at = next(i for i, line in enumerate(lines) if line.startswith(heading))
    at = next(i for i in range(at, len(lines)) if lines[i] == "    $ python3 - <<'EOF'")
    end = lines.index("    EOF", at)
    code = [line[4:] for line in lines[at + 1:end]]
    printed = []
    for line in lines[end + 1:]:
        if not line.startswith("    "):
            break
        printed.append(line[4:])
    return "\n".join(code) + "\n", "\n".join(printed) + "\n"


class SecondController:
    """At random moments (0.8 to 4.5 s apart) presets the instrument and asks *OPC?; with
    `locked`, holding the lock around both, as the README asks of a controller that shares
    the instrument. pyvisa-py does not wait for a lock: a step refused because the other
    holds it is asked again 10 ms later, so each preset gets in at the example's next
    release of the lock."""

    def __init__(self, manager, locked):
        import pyvisa
        self.errors = pyvisa.errors.VisaIOError
        self.session = manager.open_resource(RESOURCE)
        self.session.timeout = 60000
        self.locked = locked
        self.stopping = threading.Event()
        self.presets = 0
        self.refused = 0
        self.replies_lost = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _again(self, step):
        """Runs `step` until it is not refused; False once stopping."""
        while not self.stopping.is_set():
            try:
                step()
                return True
            except self.errors:
                self.refused += 1
                self.stopping.wait(0.01)
        return False

    def _run(self):
        chance = random.Random()
        while not self.stopping.wait(chance.uniform(0.8, 4.5)):
            if self.locked and not self._again(self.session.lock_excl):
                return
            # The sweep stays long after the preset.
            if not self._again(lambda: self.session.write("SYST:PRES;:SENS1:BWID 100")):
                return
            self.presets += 1
            try:
                self.session.query("*OPC?")
            except self.errors:
                # Unlocked, the example's lock may come between the write and the read, and
                # its next message drops the reply (-410 in the shared error queue).
                self.replies_lost += 1
            if self.locked:
                self.session.unlock()

    def stop(self):
        self.stopping.set()
        self.thread.join(PATIENCE_SECONDS)
        self.session.close()


def all_cases(cases, _rpcbind):
    manager = pyvisa_manager()
    if manager is None:
        cases.ok("pyvisa-py is installed (scripts/install-deps.sh)", False)
        return
    code, printed = readme_example("Three sweeps, each waited for")
    program = Program("readme")
    if not bridge_started(cases, program):
        return
    setup = manager.open_resource(RESOURCE)
    setup.timeout = 60000
    setup.write("SENS1:BWID 100")
    cases.check("the IF bandwidth is 100 Hz", "+1.000000000E+002", setup.query("SENS1:BWID?").strip())
    setup.close()
    for locked in (False, True):
        name = "beside a controller that presets and queries " + ("with the lock" if locked else "without a lock")
        for run in range(RUNS):
            other = SecondController(manager, locked)
            started = time.monotonic()
            example = subprocess.Popen(["/usr/bin/python3", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True)
            try:
                out, _ = example.communicate(code, timeout=4 * 60)
            except subprocess.TimeoutExpired:
                example.kill()
                out, _ = example.communicate()
            other.stop()
            print("%s, run %d: %.1f s; the other made %d presets, was refused %d times by the lock, lost %d "
                  "replies" % (name, run + 1, time.monotonic() - started, other.presets, other.refused,
                               other.replies_lost))
            cases.check("%s, run %d: the example ends with 0" % (name, run + 1), 0, example.returncode)
            cases.check("%s, run %d: it prints what the README prints" % (name, run + 1), printed, out)
    program.process.terminate()
    cases.check("the program ends with 0", 0, reap(program.process.pid, END_SECONDS))


def main():
    return run_cases(all_cases, program_cases.STARTED, program_cases.WORK)


if __name__ == "__main__":
    exit_now(main())
