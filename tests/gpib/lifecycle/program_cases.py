# The built main program offscreen in demo mode, with VXI-11 switched on in its data root's
# "Setup.dat": it starts KvezoGpib beside itself during its start-up, and controllers found
# through the namespace's rpcbind reach the demo instrument through it, seeing what
# kvezo-remote sees on the automation socket. SIGTERM to the program, also while the bridge
# waits in one of its calls, ends both and leaves nothing behind; SIGKILL to it ends the bridge too, so the next start has a bridge of its
# own.
#
#   program_cases.py KVEZO KVEZO_REMOTE

import os
import signal
import struct
import subprocess
import sys
import tempfile
import time

from gpib_lifecycle import (ABORT_PROGRAM, CLOSE_SECONDS, CORE_PROGRAM, PARKED_READ_SECONDS, PATIENCE_SECONDS, PRESENCE_NAME,
                            REMOVAL_SECONDS, RESOURCE, ParkedQuery, exit_now, lxi, mapped_port, parent_of,
                            presence_pid, process_state, pyvisa_manager, reap, run_cases, unlisted_within, wait_until)

KVEZO, REMOTE = sys.argv[1], sys.argv[2]
WORK = tempfile.mkdtemp(prefix="gpib-program-")
# Start-up with the demo instrument's settling, and the program's own orderly end.
START_SECONDS = 90
END_SECONDS = 60
# From the session's start to the registration: the identification's wait with a margin.
REGISTER_SECONDS = 30
# Each retry of a trigger that came while a sweep was still running.
TRIGGER_TRIES = 20
# The operation condition's bit of a channel waiting for its trigger.
OPERATION_WAITING = 32
STARTED = []


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


class Program:
    """Kvezo in a folder of its own: demo settings, private runtime folder, data root whose
    "Setup.dat" keeps VXI-11 on, and its start-up trace."""

    def __init__(self, name):
        self.dir = os.path.join(WORK, name)
        os.makedirs(os.path.join(self.dir, "config", "MERVAK"))
        with open(os.path.join(self.dir, "config", "MERVAK", "settings.ini"), "w", newline="") as f:
            f.write("[Kvezo]\r\nDemoMode=Yes\r\n")
        os.makedirs(os.path.join(self.dir, "runtime"), mode=0o700)
        self.data = os.path.join(self.dir, "data")
        os.makedirs(os.path.join(self.data, "System"))
        with open(os.path.join(self.data, "System", "Setup.dat"), "w", newline="") as f:
            f.write("[GPIBSetup]\r\nVXI11Enabled=1\r\n\r\n")
        self.trace = os.path.join(self.dir, "trace.txt")
        self.output = os.path.join(self.dir, "output.txt")
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_CONFIG_DIRS=os.path.join(self.dir, "no-machine-config"),
                        XDG_RUNTIME_DIR=os.path.join(self.dir, "runtime"), KVEZO_DATA_ROOT=self.data,
                        KVEZO_STARTUP_TRACE=self.trace)
        self.presence = os.path.join(self.dir, "runtime", "kvezo", PRESENCE_NAME)
        self.start()

    def start(self):
        """Starts the program in the folder, again after an earlier run ended."""
        if os.path.exists(self.trace):
            os.remove(self.trace)
        with open(self.output, "w") as out:
            self.process = subprocess.Popen([KVEZO], env=self.env, stdout=out, stderr=out)
        STARTED.append(self.process)

    def traced(self, line):
        return any(l.split(" ", 1)[-1] == line for l in read_bytes(self.trace).decode(errors="replace").splitlines())

    def wait_traced(self, line, seconds):
        return wait_until(lambda: self.traced(line) or self.process.poll() is not None, seconds, 0.05) and \
            self.traced(line)

    def remote(self, line):
        run = subprocess.run([REMOTE, line], env=self.env, capture_output=True, text=True, timeout=60)
        return run.stdout.strip()

    def log(self):
        return read_bytes(self.output).decode(errors="replace")


def block_of(raw):
    """The data of one definite-length block ("#" digit count, length, data)."""
    if raw[:1] != b"#" or not raw[1:2].isdigit():
        return None
    digits = int(raw[1:2])
    length = int(raw[2:2 + digits])
    return raw[2 + digits:2 + digits + length]


def float_or_none(text):
    try:
        return float(text)
    except ValueError:
        return None


def remote_doubles(text):
    """kvezo-remote's array, each number read back from its shortest text."""
    if not (text.startswith("[") and text.endswith("]")):
        return None
    return [float(v) for v in text[1:-1].split(",")]


def bridge_started(cases, program, whole=True):
    """The bridge's pid once the program started it: by the end of the start-up, or
    (not `whole`) as soon as it is there."""
    if whole:
        cases.ok("the program comes up", program.wait_traced("Ready", START_SECONDS), program.log())
        cases.ok("the bridge is there once the start-up is over", os.path.exists(program.presence))
    else:
        cases.ok("the bridge comes up", wait_until(lambda: presence_pid(program.presence) is not None, START_SECONDS),
                 program.log())
    bridge = presence_pid(program.presence)
    cases.check("the bridge is the program's child", program.process.pid, parent_of(bridge) if bridge else None)
    cases.ok("the bridge registers both programs once its session is open",
             wait_until(lambda: mapped_port(CORE_PROGRAM) is not None and mapped_port(ABORT_PROGRAM) is not None,
                        REGISTER_SECONDS))
    return bridge


def controller_cases(cases, program, manager):
    identity = program.remote("NAME ?")
    cases.ok("kvezo-remote reads the name", len(identity) > 2, identity)
    cases.check("lxi *IDN? is the program's name", identity.strip('"'), lxi("*IDN?"))
    if manager is None:
        print("skipped: the pyvisa-py cases (python3-pyvisa-py is not installed)")
        return
    from srq_listener import SrqController
    a = manager.open_resource(RESOURCE)
    a.timeout = 30000
    a.write("SENS1:FREQ:STAR 25E6")
    cases.check("SENS1:FREQ:STAR?", "+2.500000000E+007", a.query("SENS1:FREQ:STAR?").strip())
    cases.check("the port extension's frequency", "+2.000000000E+009",
                a.query("SENS1:CORR:EXT:PORT1:FREQ1 2E9;FREQ1?").strip())
    start = program.remote("SENSe(1).FREQuency.STARt ?")
    cases.ok("kvezo-remote reads the start as 25000000", float_or_none(start) == 25e6, start)

    # A service request while the channel sweeps.
    srq = SrqController(b"kvz-srq")
    cases.check("the SRQ link's write", 0, srq.write("*SRE 128;:STAT:OPER:ENAB 16"))
    handles = srq.wait(15)
    cases.ok("a service request with the handle", handles[:1] == [b"kvz-srq"],
             "%s; *STB?, conditions, event, enable, *SRE?: %s" % (
                 handles, a.query("*STB?;:STAT:OPER:COND?;:STAT:OPER?;:STAT:OPER:ENAB?;*SRE?").strip()))
    srq.write("*SRE 0;:STAT:OPER:ENAB 0;*CLS")
    srq.close()

    # Channel 1 held after a sweep: its formatted data as a REAL block and over the socket.
    cases.check("the hold", "1", a.query("INIT1:CONT OFF;*OPC?").strip())
    a.write("FORM:DATA REAL;:CALC1:DATA:FDAT?")
    block = block_of(a.read_raw())
    values = remote_doubles(program.remote("CALCulate(1).SELected.DATA.FDATa ?"))
    cases.ok("FDAT has data", bool(block) and bool(values), "%s bytes, %s values" % (
        None if block is None else len(block), None if values is None else len(values)))
    if block and values:
        cases.ok("the REAL block equals kvezo-remote's array bit for bit (%d values)" % len(values),
                 block == struct.pack("<%dd" % len(values), *values))

    # A stored state comes back byte for byte.
    a.write("MMEM:STOR 'r1'")
    cases.check("MMEM:STOR leaves no error", "0, No error", a.query("SYST:ERR?").strip())
    stored = read_bytes(os.path.join(program.data, "State", "r1.sta"))
    cases.ok("the state file is there", len(stored) > 0)
    a.write("MMEM:TRAN? 'State\\r1.sta'")
    cases.ok("MMEM:TRAN? gives the file byte for byte", block_of(a.read_raw()) == stored)

    # A fixture network in use: a store over its file is refused and the file kept; a
    # recall of a state that turns it on, its file gone since, leaves it off and says so.
    os.makedirs(os.path.join(program.data, "FixtureSim"), exist_ok=True)
    network = os.path.join(program.data, "FixtureSim", "net.s2p")
    network_bytes = b"# GHz S RI R 50\r\n1 0.1 0 0.9 0 0.9 0 0.1 0\r\n2 0.2 0 0.8 0 0.8 0 0.2 0\r\n"
    with open(network, "wb") as f:
        f.write(network_bytes)
    a.write("CALC1:FSIM:SEND:DEEM:PORT1:USER:FIL 'net'")
    a.write("CALC1:FSIM:SEND:DEEM:PORT1:STAT ON")
    cases.check("the fixture network is taken", "0, No error", a.query("SYST:ERR?").strip())
    # Errors are ASCII in either language: read with the client's default encoding.
    a.write("MMEM:STOR:LIM 'FixtureSim\\net.s2p'")
    error = a.query("SYST:ERR?").strip()
    cases.ok("a limit store over the fixture file in use is refused", error.startswith("-200,"), repr(error))
    cases.ok("the fixture file keeps its bytes", read_bytes(network) == network_bytes)
    a.write("MMEM:STOR 'withfix'")
    cases.check("the state with the fixture is stored", "0, No error", a.query("SYST:ERR?").strip())
    os.remove(network)
    a.write("MMEM:LOAD:STAT 'withfix'")
    error = a.query("SYST:ERR?").strip()
    cases.ok("the recall without the fixture file says so (-256)", error.startswith("-256,") and
             "net.s2p" in error, repr(error))
    cases.check("the fixture is off", "0", a.query("CALC1:FSIM:SEND:DEEM:PORT1:STAT?").strip())
    cases.check("no error after that", "0, No error", a.query("SYST:ERR?").strip())

    # A bus trigger for a single sweep.
    a.write("INIT1:CONT ON;:TRIG:SOUR BUS")
    answer, error = single_sweep(a)
    cases.check("TRIG:SING;*OPC?", "1", answer)
    cases.check("no error after the trigger", "0, No error", error)
    interrupted_sweep_cases(cases, program, manager, a)
    a.close()


def interrupted_sweep_cases(cases, program, manager, a):
    """A single sweep started anew or aborted over the automation socket while its
    TRIG:SING;*OPC? waits (the bridge serves no other link meanwhile): the query still
    answers 1, and the error queue says that nothing was measured, and why."""
    a.write("SENS1:SWE:POIN 10001")
    anew = "-200, Execution error;the sweep was started anew before it was measured"
    for name, interruption, error in (
            ("a points change", "SCPI.SENSe(1).SWEep.POINts = 10000", anew),
            ("a start change", "SCPI.SENSe(1).FREQuency.STARt = 2e8", anew),
            ("ABORt", "SCPI.ABORt()", "-200, Execution error;the sweep was aborted before it was measured")):
        wait_until(lambda: int(a.query("STAT:OPER:COND?")) & OPERATION_WAITING != 0, PATIENCE_SECONDS, 0.1)
        query = ParkedQuery(manager, "TRIG:SING;*OPC?", 30000)
        time.sleep(0.5)
        waiting = query.ended_at is None
        cases.check(name + ": kvezo-remote's call", "ok", program.remote(interruption))
        query.ended_by(time.monotonic() + 30)
        cases.ok(name + ": the single sweep was still running", waiting, str(query.result))
        cases.check(name + ": TRIG:SING;*OPC? still answers", "answer 1", query.result)
        cases.check(name + ": the error says it was not measured", error, a.query("SYST:ERR?").strip())
        query.session.close()


def single_sweep(session):
    """TRIG:SING;*OPC? and the error after it, again while a trigger that came before the
    channel waited for one was ignored."""
    answer, error = "", ""
    for _ in range(TRIGGER_TRIES):
        answer = session.query("TRIG:SING;*OPC?").strip()
        error = session.query("SYST:ERR?").strip()
        if not error.startswith("-211"):
            break
        time.sleep(0.2)
    return answer, error


def long_single_sweep(cases, manager):
    """A controller's query waiting in the program for a single sweep of many points; None
    when it could not be made to wait."""
    a = manager.open_resource(RESOURCE)
    a.timeout = 60000
    a.write("SENS1:SWE:POIN 10001")
    waits = wait_until(lambda: int(a.query("STAT:OPER:COND?")) & OPERATION_WAITING != 0, PATIENCE_SECONDS, 0.1)
    cases.ok("the channel of 10001 points waits for its trigger", waits)
    a.close()
    query = ParkedQuery(manager, "TRIG:SING;*OPC?", 6000)
    time.sleep(0.5)
    return query if cases.ok("the next single sweep keeps its query waiting", query.ended_at is None) else None


def expect_bridge_gone(cases, name, program, bridge, started):
    cases.ok(name + ": the bridge is gone within %d s" % CLOSE_SECONDS,
             wait_until(lambda: process_state(bridge) is None, CLOSE_SECONDS - (time.monotonic() - started)),
             "state %s" % process_state(bridge))
    cases.ok(name + ": no presence left", not os.path.exists(program.presence))
    cases.check(name + ": 395183 and 395184 unregistered within %d s" % REMOVAL_SECONDS, [],
                unlisted_within((CORE_PROGRAM, ABORT_PROGRAM), REMOVAL_SECONDS))


def sigterm_case(cases, manager):
    program = Program("sigterm")
    bridge = bridge_started(cases, program)
    if not bridge:
        return None, 0
    cases.ok("the first sweep", program.wait_traced("First sweep of channel 1", START_SECONDS), program.log())
    controller_cases(cases, program, manager)
    # Ended while the bridge waits in a call of the program's.
    query = long_single_sweep(cases, manager) if manager else None
    program.process.send_signal(signal.SIGTERM)
    started = time.monotonic()
    code = reap(program.process.pid, END_SECONDS)
    cases.check("SIGTERM: the program ends with 0", 0, code)
    # A bridge the program did not wait for would now be our orphan, or our zombie.
    expect_bridge_gone(cases, "SIGTERM", program, bridge, time.monotonic())
    return query, started


def waiting_query_ended(cases, query, started):
    """Checked last: pyvisa-py waits out its timeout meanwhile, while the other cases go on."""
    cases.ok("SIGTERM: the waiting query ends within %d s" % PARKED_READ_SECONDS,
             query.ended_by(started + PARKED_READ_SECONDS), str(query.result))


def sigkill_case(cases):
    program = Program("sigkill")
    bridge = bridge_started(cases, program, False)
    if not bridge:
        return
    program.process.kill()
    started = time.monotonic()
    reap(program.process.pid, PATIENCE_SECONDS)
    cases.check("SIGKILL: the orphaned bridge ends with 0", 0, reap(bridge, CLOSE_SECONDS))
    expect_bridge_gone(cases, "SIGKILL", program, bridge, started)

    # The next start finds no old bridge in its way: it starts its own, which answers.
    program.start()
    fresh = bridge_started(cases, program)
    if not fresh:
        return
    cases.ok("after SIGKILL: a new bridge", fresh != bridge)
    cases.check("after SIGKILL: lxi *IDN? is the program's name", program.remote("NAME ?").strip('"'), lxi("*IDN?"))
    program.process.send_signal(signal.SIGTERM)
    cases.check("after SIGKILL: the next program ends with 0", 0, reap(program.process.pid, END_SECONDS))
    expect_bridge_gone(cases, "after SIGKILL, SIGTERM", program, fresh, time.monotonic())


def all_cases(cases, _rpcbind):
    query, started = sigterm_case(cases, pyvisa_manager())
    sigkill_case(cases)
    if query:
        waiting_query_ended(cases, query, started)


def main():
    return run_cases(all_cases, STARTED, WORK)


if __name__ == "__main__":
    exit_now(main())
