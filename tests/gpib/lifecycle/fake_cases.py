# KvezoGpib whole against the fake automation server, with the namespace's own rpcbind and
# Debian's controllers. It announces itself once its device is up, registers once its
# session is open and the identification has come, and answers liblxi; each way of
# ending it (the close request, SIGTERM, the main program going away, the death of the
# process that started it) leaves no presence, registration or process behind, also while
# the main program holds a call and a controller's read is parked. A second bridge leaves
# the first alone; without rpcbind the bridge says so once and ends.
#
#   fake_cases.py KVEZOGPIB FAKE_AUTOMATION_SERVER

import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

from gpib_lifecycle import (ABORT_PROGRAM, CLOSE_SECONDS, CORE_PROGRAM, PARKED_READ_SECONDS, PATIENCE_SECONDS, PRESENCE_NAME,
                            REMOVAL_SECONDS, ParkedQuery, exit_now, lxi, mapped_port, presence_pid, process_state,
                            pyvisa_manager, reap, request_close, run_cases, unlisted_within, wait_until)

BRIDGE, FAKE_SERVER = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="gpib-fake-")
HELD = "TRIGger.SEQuence.SINGle"
# Every process started, so that a case that fails half-way leaves none behind.
STARTED = []


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


class FakeServer:
    """The fake main program in a runtime folder of its own, steered through its control
    socket."""

    def __init__(self, name):
        self.runtime = os.path.join(WORK, name + "-run")
        os.makedirs(self.runtime, mode=0o700)
        self.log = os.path.join(WORK, name + ".log")
        self.control_path = os.path.join(WORK, name + ".control")
        self.presence = os.path.join(self.runtime, PRESENCE_NAME)
        env = dict(os.environ, FAKE_SERVER_FOLDER=self.runtime, FAKE_SERVER_LOG=self.log,
                   FAKE_SERVER_CONTROL=self.control_path)
        self.process = subprocess.Popen([FAKE_SERVER], env=env, stdout=subprocess.DEVNULL)
        STARTED.append(self.process)
        if not wait_until(lambda: "listening " in read_text(self.log), PATIENCE_SECONDS):
            raise RuntimeError("the fake server did not listen: " + read_text(self.log))
        self.socket = read_text(self.log).splitlines()[0][len("listening "):]
        self.control_socket = None

    def control(self, line):
        if self.control_socket is None:
            self.control_socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.control_socket.settimeout(5)
            self.control_socket.connect(self.control_path)
        self.control_socket.sendall((line + "\n").encode())
        if self.control_socket.recv(3) != b"ok\n":
            raise RuntimeError("the fake server did not take " + line)

    def count(self, line):
        return read_text(self.log).splitlines().count(line)

    def stop(self):
        if self.control_socket:
            self.control_socket.close()
        self.process.kill()
        self.process.wait(PATIENCE_SECONDS)


def bridge_environment(server):
    return dict(os.environ, KVEZO_AUTOMATION_SOCKET=server.socket, KVEZO_DATA_ROOT=os.path.join(WORK, "data"))


def start_bridge(server, name):
    """The bridge as the main program starts it: its pid and the file of its output."""
    output = os.path.join(WORK, name + ".err")
    with open(output, "w") as out:
        process = subprocess.Popen([BRIDGE, "-1"], env=bridge_environment(server), stdout=out, stderr=out)
    STARTED.append(process)
    return process.pid, output


def start_bridge_through_parent(server, name):
    """The bridge started by an intermediate parent: the parent and the bridge's pid."""
    output = os.path.join(WORK, name + ".err")
    with open(output, "w") as out:
        middle = subprocess.Popen(["bash", "-c", '"$@" & echo $!; wait', "middle", BRIDGE, "-1"],
                                  env=bridge_environment(server), stdout=subprocess.PIPE, stderr=out)
    STARTED.append(middle)
    return middle, int(middle.stdout.readline())


def bridge_output(name):
    return read_text(os.path.join(WORK, name + ".err"))


def expect_up(cases, name, server, pid, output_name, stale=None):
    """Presence once the device is enabled, then the session; the bus is registered only
    once the identification has come (until then the core program's mapping stays `stale`,
    one a killed bridge left). A bridge that ends instead fails the case at once with its
    own words."""
    # The socket's file exists a moment before the bridge listens on it (bind, then listen):
    # the presence has appeared once it answers.
    up = wait_until(lambda: presence_pid(server.presence) is not None or process_state(pid) in (None, "Z"),
                    PATIENCE_SECONDS)
    if not cases.ok(name + ": the presence appears", up and os.path.exists(server.presence),
                    "the bridge said: " + bridge_output(output_name)):
        return False
    cases.check(name + ": nothing is registered before the session", stale, mapped_port(CORE_PROGRAM))
    cases.check(name + ": the presence answers from the bridge", pid, presence_pid(server.presence))
    if not cases.ok(name + ": the bridge opened its session",
                    wait_until(lambda: server.count("hello bridge KvezoGpib") == 1, PATIENCE_SECONDS)):
        return False
    server.control("notify identity")
    return cases.ok(name + ": both programs are registered once the identification came",
                    wait_until(lambda: mapped_port(CORE_PROGRAM) not in (None, stale) and
                               mapped_port(ABORT_PROGRAM) is not None, PATIENCE_SECONDS))


def expect_gone(cases, name, server, pid, started):
    code = reap(pid, CLOSE_SECONDS - (time.monotonic() - started))
    cases.check(name + ": the bridge ends with 0 within %d s" % CLOSE_SECONDS, 0, code)
    cases.ok(name + ": no presence left", not os.path.exists(server.presence))
    cases.check(name + ": 395183 and 395184 unregistered within %d s" % REMOVAL_SECONDS, [],
                unlisted_within((CORE_PROGRAM, ABORT_PROGRAM), REMOVAL_SECONDS))
    cases.check(name + ": no process left", None, process_state(pid))


def close_case(cases, manager, way, parked):
    name = way + (" with a held call and a parked read" if parked else "")
    server = FakeServer(way + ("-parked" if parked else ""))
    identity = "Kvezo fake %s,0,1.0" % way.replace(" ", "-")
    server.control('value NAME "%s"' % identity)
    if parked:
        server.control("hold " + HELD)
    middle = None
    output_name = name.replace(" ", "-")
    if way == "parent killed":
        middle, pid = start_bridge_through_parent(server, output_name)
    else:
        pid, _ = start_bridge(server, output_name)
    if not expect_up(cases, name, server, pid, output_name):
        server.stop()
        return
    cases.check(name + ": lxi *IDN?", identity, lxi("*IDN?"))
    query = None
    if parked:
        query = ParkedQuery(manager, "TRIG:SING;*OPC?")
        cases.ok(name + ": the call is held", wait_until(lambda: server.count("call " + HELD) == 1, PATIENCE_SECONDS))
        time.sleep(0.2)
    started = time.monotonic()
    if way == "CLOSE":
        request_close(server.presence)
    elif way == "SIGTERM":
        os.kill(pid, signal.SIGTERM)
    elif way == "link dropped":
        server.control("drop")
    else:
        middle.kill()
        middle.wait(PATIENCE_SECONDS)
    expect_gone(cases, name, server, pid, started)
    server.stop()
    if query:
        # Checked at the end: the reads run out meanwhile, while the next cases go on.
        PARKED.append((name, query, started + PARKED_READ_SECONDS))


# The parked reads of closed bridges, with the time by which each must have ended.
PARKED = []


def parked_reads_ended(cases):
    for name, query, deadline in PARKED:
        cases.ok(name + ": the parked read ends within %d s" % PARKED_READ_SECONDS, query.ended_by(deadline),
                 str(query.result))
        cases.ok(name + ": the parked read got no answer", query.result is not None and query.result.startswith("error"),
                 str(query.result))


def bridge_up(cases, name, case, identity):
    """A fake server of its own answering NAME with `identity`, and a bridge up on it: the
    server and the bridge's pid, or (None, None) when the bridge did not come up."""
    server = FakeServer(name)
    server.control('value NAME "%s"' % identity)
    pid, _ = start_bridge(server, name)
    if not expect_up(cases, case, server, pid, name):
        server.stop()
        return None, None
    return server, pid


def second_bridge_case(cases):
    server, first = bridge_up(cases, "second", "first of two", "first bridge")
    if server is None:
        return
    port = mapped_port(CORE_PROGRAM)
    second, output = start_bridge(server, "second")
    cases.check("a second bridge exits with 1", 1, reap(second, PATIENCE_SECONDS))
    cases.check("a second bridge says why", "KvezoGpib: a bridge runs already\n", read_text(output))
    cases.check("the first keeps its registration", port, mapped_port(CORE_PROGRAM))
    cases.check("the first keeps its presence", first, presence_pid(server.presence))
    cases.check("the first still answers", "first bridge", lxi("*IDN?"))
    os.kill(first, signal.SIGTERM)
    expect_gone(cases, "the first of two on SIGTERM", server, first, time.monotonic())
    server.stop()


def no_rpcbind_case(cases):
    server = FakeServer("alone")
    pid, output = start_bridge(server, "alone")
    cases.check("without rpcbind: exit 1", 1, reap(pid, PATIENCE_SECONDS))
    cases.check("without rpcbind: the portmapper line once", "KvezoGpib: no portmapper runs: start rpcbind\n",
                read_text(output))
    cases.ok("without rpcbind: no presence", not os.path.exists(server.presence))
    cases.check("without rpcbind: no session", 0, server.count("hello bridge KvezoGpib"))
    server.stop()


def all_cases(cases, rpcbind):
    manager = pyvisa_manager()
    for way in ("CLOSE", "SIGTERM", "link dropped", "parent killed"):
        close_case(cases, manager, way, False)
    if manager is None:
        print("skipped: the cases with a parked read (python3-pyvisa-py is not installed)")
    else:
        for way in ("CLOSE", "SIGTERM", "link dropped", "parent killed"):
            close_case(cases, manager, way, True)
    second_bridge_case(cases)
    rpcbind.stop()
    no_rpcbind_case(cases)
    parked_reads_ended(cases)


def main():
    return run_cases(all_cases, STARTED, WORK)


if __name__ == "__main__":
    exit_now(main())
