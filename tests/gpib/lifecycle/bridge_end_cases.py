# How the built main program sees its bridge end when it was not asked to: killed with
# SIGKILL, the bridge is reported ("killed by signal 9") and reaped, and by then the
# registration it could not remove is gone too, so a controller is told at once that no
# instrument serves; without rpcbind it cannot serve, and the program's reason shows its
# exit code, not a success.
#
#   bridge_end_cases.py KVEZO KVEZO_REMOTE

import os
import signal
import tempfile

import program_cases
from gpib_lifecycle import ABORT_PROGRAM, CORE_PROGRAM, CLOSE_SECONDS, exit_now, mapped_port, reap, run_cases, \
    wait_until
from program_cases import END_SECONDS, START_SECONDS, Program, bridge_started

os.rmdir(program_cases.WORK)  # made empty at import; this script's folder is its own
program_cases.WORK = tempfile.mkdtemp(prefix="gpib-bridge-end-")
NO_PORTMAPPER = ("Cannot start the remote-control bridge: the bridge ended before it was ready: exit code 1; "
                 "KvezoGpib: no portmapper runs: start rpcbind")


def end_program(cases, name, program):
    program.process.send_signal(signal.SIGTERM)
    cases.check(name + ": the program ends with 0", 0, reap(program.process.pid, END_SECONDS))


def killed_bridge_case(cases):
    program = Program("killed-bridge")
    bridge = bridge_started(cases, program, False)
    if not bridge:
        return
    os.kill(bridge, signal.SIGKILL)
    cases.ok("killed bridge: the program reports how it ended",
             wait_until(lambda: "The remote-control bridge has ended: killed by signal 9" in program.log(),
                        CLOSE_SECONDS), program.log())
    cases.check("killed bridge: 395183 unregistered once reported", None, mapped_port(CORE_PROGRAM))
    cases.check("killed bridge: 395184 unregistered once reported", None, mapped_port(ABORT_PROGRAM))
    end_program(cases, "killed bridge", program)


def no_rpcbind_case(cases, rpcbind):
    rpcbind.stop()
    program = Program("no-rpcbind")
    cases.ok("without rpcbind: the reason shows the bridge's exit code",
             wait_until(lambda: NO_PORTMAPPER in program.log(), START_SECONDS), program.log())
    end_program(cases, "without rpcbind", program)


def all_cases(cases, rpcbind):
    killed_bridge_case(cases)
    no_rpcbind_case(cases, rpcbind)


def main():
    return run_cases(all_cases, program_cases.STARTED, program_cases.WORK)


if __name__ == "__main__":
    exit_now(main())
