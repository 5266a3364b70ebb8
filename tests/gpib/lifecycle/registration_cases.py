# One VXI-11 server per machine, and its registration stays its own: KvezoGpib whole against
# two fake automation servers of their own runtime folders (so the presence check cannot
# tell the bridges apart), with the namespace's own rpcbind. A second bridge refuses to
# start while the first answers, and leaves the first registered and reachable; a mapping
# left by a killed bridge is stale and is replaced.
#
#   registration_cases.py KVEZOGPIB FAKE_AUTOMATION_SERVER

import os
import signal
import tempfile
import time

import fake_cases
from fake_cases import FakeServer, bridge_up, expect_gone, expect_up, read_text, start_bridge
from gpib_lifecycle import ABORT_PROGRAM, CORE_PROGRAM, PATIENCE_SECONDS, exit_now, lxi, mapped_port, reap, run_cases

os.rmdir(fake_cases.WORK)  # made empty at import; this script's folder is its own
fake_cases.WORK = tempfile.mkdtemp(prefix="gpib-84-registration-")
REFUSAL = "KvezoGpib: another instrument already serves VXI-11 on this machine\n"


def second_instrument_case(cases):
    first_server, first = bridge_up(cases, "first", "first instrument", "first instrument")
    if first_server is None:
        return
    ports = (mapped_port(CORE_PROGRAM), mapped_port(ABORT_PROGRAM))

    second_server = FakeServer("second")
    second, output = start_bridge(second_server, "second")
    cases.check("a second instrument's bridge exits with 1", 1, reap(second, PATIENCE_SECONDS))
    cases.check("a second instrument's bridge says why", REFUSAL, read_text(output))
    cases.check("the second opened no session", 0, second_server.count("hello bridge KvezoGpib"))
    cases.check("the first keeps both mappings", ports, (mapped_port(CORE_PROGRAM), mapped_port(ABORT_PROGRAM)))
    cases.check("the first still answers after the second's exit", "first instrument", lxi("*IDN?"))

    # Killed, the first leaves its mappings: stale, they are replaced by the next bridge.
    os.kill(first, signal.SIGKILL)
    reap(first, PATIENCE_SECONDS)
    cases.check("a killed bridge leaves its mapping", ports[0], mapped_port(CORE_PROGRAM))
    second_server.control('value NAME "second instrument"')
    second, _ = start_bridge(second_server, "second-again")
    if expect_up(cases, "after a stale mapping", second_server, second, "second-again", ports[0]):
        cases.ok("the stale mapping is replaced", mapped_port(CORE_PROGRAM) not in (None, ports[0]))
        cases.check("the new bridge answers", "second instrument", lxi("*IDN?"))
        os.kill(second, signal.SIGTERM)
        expect_gone(cases, "the new bridge on SIGTERM", second_server, second, time.monotonic())
    first_server.stop()
    second_server.stop()


def main():
    return run_cases(lambda cases, rpcbind: second_instrument_case(cases), fake_cases.STARTED, fake_cases.WORK)


if __name__ == "__main__":
    exit_now(main())
