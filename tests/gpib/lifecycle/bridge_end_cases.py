# How the built main program sees its bridge end when it was not asked to: killed with
# SIGKILL, the bridge is reported ("killed by signal 9") and reaped at once, also while
# rpcbind answers no call. The registration it could not remove is removed by the program
# after the report, within REMOVAL_SECONDS while rpcbind answers (and at its next try once
# it answers again), so a controller is told that no instrument serves; without rpcbind
# the bridge cannot serve, and the program's reason shows its exit code, not a success.
#
#   bridge_end_cases.py KVEZO KVEZO_REMOTE

import os
import signal
import tempfile

import program_cases
from gpib_lifecycle import ABORT_PROGRAM, CORE_PROGRAM, CLOSE_SECONDS, REMOVAL_RETRY_SECONDS, REMOVAL_SECONDS, \
    exit_now, loopback_calls, reap, run_cases, unlisted_within, wait_until
from program_cases import END_SECONDS, START_SECONDS, Program, bridge_started

os.rmdir(program_cases.WORK)  # made empty at import; this script's folder is its own
program_cases.WORK = tempfile.mkdtemp(prefix="gpib-bridge-end-")
KILLED = "The remote-control bridge has ended: killed by signal 9"
PORTMAPPER_PORT = 111
NO_PORTMAPPER = ("Cannot start the remote-control bridge: the bridge ended before it was ready: exit code 1; "
                 "KvezoGpib: no portmapper runs: start rpcbind")


def end_program(cases, name, program):
    program.process.send_signal(signal.SIGTERM)
    cases.check(name + ": the program ends with 0", 0, reap(program.process.pid, END_SECONDS))


def given_up(ours):
    """A call to rpcbind that its client closed unanswered, not one of this script's."""
    return any(state == "05" for port, state in loopback_calls(PORTMAPPER_PORT).items() if port not in ours)


def killed_bridge_case(cases, rpcbind, answering):
    name = "killed bridge" + ("" if answering else " while rpcbind is stopped")
    program = Program("killed" if answering else "killed-stopped")
    bridge = bridge_started(cases, program, False)
    if not bridge:
        return
    ours = set(loopback_calls(PORTMAPPER_PORT))
    if not answering:
        rpcbind.pause()
    try:
        os.kill(bridge, signal.SIGKILL)
        cases.ok(name + ": the program reports how it ended",
                 wait_until(lambda: KILLED in program.log(), CLOSE_SECONDS), program.log())
        if not answering:
            cases.ok(name + ": the program's call to rpcbind is given up",
                     wait_until(lambda: given_up(ours), CLOSE_SECONDS), str(loopback_calls(PORTMAPPER_PORT)))
    finally:
        rpcbind.resume()
    # The try rpcbind did not answer is made again after REMOVAL_RETRY_SECONDS.
    bound = REMOVAL_SECONDS + (0 if answering else REMOVAL_RETRY_SECONDS)
    cases.check(name + ": 395183 and 395184 unregistered within %d s" % bound, [],
                unlisted_within((CORE_PROGRAM, ABORT_PROGRAM), bound))
    end_program(cases, name, program)


def no_rpcbind_case(cases, rpcbind):
    rpcbind.stop()
    program = Program("no-rpcbind")
    cases.ok("without rpcbind: the reason shows the bridge's exit code",
             wait_until(lambda: NO_PORTMAPPER in program.log(), START_SECONDS), program.log())
    end_program(cases, "without rpcbind", program)


def all_cases(cases, rpcbind):
    for answering in (True, False):
        killed_bridge_case(cases, rpcbind, answering)
    no_rpcbind_case(cases, rpcbind)


def main():
    return run_cases(all_cases, program_cases.STARTED, program_cases.WORK)


if __name__ == "__main__":
    exit_now(main())
