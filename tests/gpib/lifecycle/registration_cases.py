# One VXI-11 server per machine, and its registration stays its own: KvezoGpib whole against
# two fake automation servers of their own runtime folders (so the presence check cannot
# tell the bridges apart), with the namespace's own rpcbind. A second bridge refuses to
# start while the first answers, and leaves the first registered and reachable; a mapping
# left by a killed bridge is stale and is replaced. A bridge asked to end while rpcbind does
# not answer its removal ends all the same, leaving its record to its main program.
#
#   registration_cases.py KVEZOGPIB FAKE_AUTOMATION_SERVER

import os
import signal
import socket
import tempfile
import time

import fake_cases
from fake_cases import FakeServer, bridge_up, expect_gone, expect_up, read_text, start_bridge
from gpib_lifecycle import ABORT_PROGRAM, CLOSE_SECONDS, CORE_PROGRAM, PATIENCE_SECONDS, PRESENCE_NAME, exit_now, lxi, \
    mapped_port, reap, run_cases

os.rmdir(fake_cases.WORK)  # made empty at import; this script's folder is its own
fake_cases.WORK = tempfile.mkdtemp(prefix="gpib-84-registration-")
REFUSAL = "KvezoGpib: another instrument already serves VXI-11 on this machine\n"
# rpcbind's local socket, where a bridge makes and removes its mappings (its port answers
# the look-ups).
RPCBIND_SOCKET = "/run/rpcbind.sock"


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


def stalled_removal_case(cases):
    """rpcbind's local socket taken over by one that takes every connection and never
    answers, as rpcbind does when it stops between the bridge's look-up (on its port, still
    answered) and its removal: the bridge asked to end gives the removal up after its
    second, ends with 0 within CLOSE_SECONDS, and leaves its record naming both mappings,
    which rpcbind still lists, for its main program."""
    server, pid = bridge_up(cases, "stalled", "stalled removal", "stalled instrument")
    if server is None:
        return
    ports = (mapped_port(CORE_PROGRAM), mapped_port(ABORT_PROGRAM))
    os.rename(RPCBIND_SOCKET, RPCBIND_SOCKET + ".answering")
    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        silent.bind(RPCBIND_SOCKET)
        silent.listen(16)
        started = time.monotonic()
        os.kill(pid, signal.SIGTERM)
        code = reap(pid, PATIENCE_SECONDS)
        took = time.monotonic() - started
        print("the bridge ended %.2f s after it was asked" % took)
        cases.check("stalled removal: the bridge ends with 0", 0, code)
        cases.ok("stalled removal: it ends within %d s" % CLOSE_SECONDS, took <= CLOSE_SECONDS, "%.2f s" % took)
        record = read_text(os.path.join(server.runtime, PRESENCE_NAME + ".portmap"))
        cases.ok("stalled removal: its record names both mappings",
                 "map %d 1 %d\n" % (CORE_PROGRAM, ports[0]) in record and
                 "map %d 1 %d\n" % (ABORT_PROGRAM, ports[1]) in record, record)
        cases.check("stalled removal: rpcbind still lists both", ports,
                    (mapped_port(CORE_PROGRAM), mapped_port(ABORT_PROGRAM)))
    finally:
        silent.close()
        os.unlink(RPCBIND_SOCKET)
        os.rename(RPCBIND_SOCKET + ".answering", RPCBIND_SOCKET)
    server.stop()


def main():
    return run_cases(lambda cases, rpcbind: (second_instrument_case(cases), stalled_removal_case(cases)),
                     fake_cases.STARTED, fake_cases.WORK)


if __name__ == "__main__":
    exit_now(main())
