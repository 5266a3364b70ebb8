# What the bridge program's lifecycle cases share: the case record, the test's own rpcbind,
# the presence socket, processes and their ends, and the controllers (liblxi,
# pyvisa-py). Run inside the private namespaces of in_namespace.sh only: the rpcbind started
# here is the namespace's own.

import ctypes
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

PRESENCE_NAME = "KVEZOGPIB_6DF23ADF_467C_416A_9E3C_BD8CBF412423"
CORE_PROGRAM = 395183
CORE_VERSION = 1
ABORT_PROGRAM = 395184
RESOURCE = "TCPIP::127.0.0.1::INSTR"
LXI_SCPI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "lxi_scpi.py")
# How long a wait for an event goes on while nothing comes: a start, an end or a line that
# takes longer under the sanitizers on a loaded machine is waited for, however long.
PATIENCE_SECONDS = 60
# How long a closed bridge may take to be gone, and how long a parked read may wait.
CLOSE_SECONDS = 3
PARKED_READ_SECONDS = 10
# How long rpcbind may still list a bridge's programs after its end, while rpcbind answers:
# one that ends in order removes them itself, and the program removes those of one killed
# or crashed once it has seen the end, away from its loop (the README's bound).
REMOVAL_SECONDS = 5
# How often the program tries that removal again while rpcbind does not answer.
REMOVAL_RETRY_SECONDS = 10


class Cases:
    """One "ok:" or "FAILED:" line per check, and the count at the end."""

    def __init__(self):
        self.passes = 0
        self.failures = 0

    def ok(self, name, condition, detail=""):
        if condition:
            self.passes += 1
            print("ok: " + name)
        else:
            self.failures += 1
            print("FAILED: " + name + (": " + detail if detail else ""))
        return condition

    def check(self, name, expected, actual):
        return self.ok(name, expected == actual, "expected [%s], got [%s]" % (expected, actual))

    def finish(self):
        print("%d passed, %d failed" % (self.passes, self.failures))
        return 1 if self.failures else 0


def wait_until(condition, seconds, step=0.02):
    end = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() > end:
            return False
        time.sleep(step)


def become_subreaper():
    """Orphans of our children come to us, so a bridge whose parent was killed can still be
    waited for and its exit code seen."""
    pr_set_child_subreaper = 36
    libc = ctypes.CDLL(None, use_errno=True)
    return libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0) == 0


def reap(pid, seconds):
    """The exit code of a child or adopted orphan (128 + signal when killed); None when it
    still runs after the patience or is no child of ours."""
    end = time.monotonic() + seconds
    while True:
        try:
            done, status = os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            return None
        if done == pid:
            return os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status)
        if time.monotonic() > end:
            return None
        time.sleep(0.01)


def stat_fields(pid):
    """The fields of a process's stat line after its name (state first), or None when
    there is no such process."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            text = f.read()
    except OSError:
        return None
    return text[text.rfind(")") + 2:].split()


def process_state(pid):
    """The one-letter state of a process ("Z" for a zombie), or None when there is none."""
    fields = stat_fields(pid)
    return None if fields is None else fields[0]


def parent_of(pid):
    fields = stat_fields(pid)
    return None if fields is None else int(fields[1])


class Rpcbind:
    """Debian's rpcbind in the foreground, ended by its pid. Its output goes to a file of
    the work folder, never to the test's own output, and a start that does not answer
    stops it again and says why in rpcbind's own words."""

    ANSWER_SECONDS = 5

    def __init__(self, work, command=("rpcbind", "-f")):
        self.process = None
        self.command = list(command)
        self.output = os.path.join(work, "rpcbind.out")

    def start(self):
        os.makedirs(os.path.dirname(self.output), exist_ok=True)
        with open(self.output, "w") as out:
            self.process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        answered = wait_until(lambda: self.process.poll() is not None or
                              subprocess.run(["rpcinfo", "-p", "127.0.0.1"], capture_output=True).returncode == 0,
                              self.ANSWER_SECONDS, 0.05) and self.process.poll() is None
        if not answered:
            code = self.process.poll()
            self.stop()
            with open(self.output, errors="replace") as f:
                said = f.read().strip()
            raise RuntimeError("rpcbind did not answer within %d s%s: %s" % (
                self.ANSWER_SECONDS, "" if code is None else " and ended with %d" % code, said or "(it said nothing)"))

    def pause(self):
        """Stopped where it is: connections are still taken, and no call is answered."""
        self.process.send_signal(signal.SIGSTOP)

    def resume(self):
        self.process.send_signal(signal.SIGCONT)

    def stop(self):
        if self.process:
            if self.process.poll() is None:
                self.resume()  # a paused one would take its end only once continued
                self.process.terminate()
                try:
                    self.process.wait(5)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            self.process = None


def portmap_list():
    """What rpcbind lists, as `rpcinfo -p` asks it (the portmapper's DUMP, version 2, over
    tcp): (program, version, protocol, port) tuples, or None when it does not answer. Asked
    from this process: the cases poll it every few milliseconds while a program starts, and
    a tool started for each look took a processor of the two from the program."""
    call = struct.pack(">10I", 0x4B56, 0, 2, 100000, 2, 4, 0, 0, 0, 0)
    try:
        with socket.create_connection(("127.0.0.1", 111), timeout=5) as s:
            s.sendall(struct.pack(">I", 0x80000000 | len(call)) + call)
            reply = b""
            last = False
            while not last:
                header = _receive(s, 4)
                marker = struct.unpack(">I", header)[0]
                last = bool(marker & 0x80000000)
                reply += _receive(s, marker & 0x7FFFFFFF)
    except (OSError, struct.error):
        return None
    # xid, reply, accepted, verifier (flavour, body), success; then the list.
    xid, kind, status = struct.unpack(">3I", reply[:12])
    flavour, length = struct.unpack(">2I", reply[12:20])
    at = 20 + (length + 3) // 4 * 4
    if xid != 0x4B56 or kind != 1 or status != 0 or struct.unpack(">I", reply[at:at + 4])[0] != 0:
        return None
    at += 4
    entries = []
    while struct.unpack(">I", reply[at:at + 4])[0] == 1:
        entries.append(struct.unpack(">4I", reply[at + 4:at + 20]))
        at += 20
    return entries


def _receive(s, count):
    data = b""
    while len(data) < count:
        part = s.recv(count - len(data))
        if not part:
            raise OSError("the portmapper closed the connection")
        data += part
    return data


class PortLookup:
    """The portmapper's answer to the lookup a controller makes (GETPORT, version 2, over
    tcp) for a program's tcp port, 0 while none is registered, None when it does not
    answer; asked again and again on one connection. A case that polls every few
    milliseconds through a start-up spent more of the processors on a connection and a
    whole list per look (this process and rpcbind) than on anything else it did."""

    def __init__(self):
        self.socket = None
        self.xid = 0x4B57

    def port(self, program, version):
        for _attempt in range(2):  # a connection the portmapper closed is made again once
            try:
                if self.socket is None:
                    self.socket = socket.create_connection(("127.0.0.1", 111), timeout=5)
                self.xid = (self.xid + 1) & 0xFFFFFFFF
                call = struct.pack(">14I", self.xid, 0, 2, 100000, 2, 3, 0, 0, 0, 0, program, version,
                                   socket.IPPROTO_TCP, 0)
                self.socket.sendall(struct.pack(">I", 0x80000000 | len(call)) + call)
                reply = b""
                last = False
                while not last:
                    marker = struct.unpack(">I", _receive(self.socket, 4))[0]
                    last = bool(marker & 0x80000000)
                    reply += _receive(self.socket, marker & 0x7FFFFFFF)
            except (OSError, struct.error):
                self.close()
                continue
            # xid, reply, accepted, verifier (flavour, body), success, then the port.
            xid, kind, status = struct.unpack(">3I", reply[:12])
            length = struct.unpack(">I", reply[16:20])[0]
            at = 20 + (length + 3) // 4 * 4
            if xid != self.xid or kind != 1 or status != 0 or len(reply) < at + 8 or \
                    struct.unpack(">I", reply[at:at + 4])[0] != 0:
                self.close()
                return None
            return struct.unpack(">I", reply[at + 4:at + 8])[0]
        return None

    def close(self):
        if self.socket is not None:
            self.socket.close()
            self.socket = None


def mapped_port(program):
    """The tcp port rpcbind lists for the program, or None."""
    for number, _version, protocol, port in portmap_list() or []:
        if number == program and protocol == socket.IPPROTO_TCP:
            return port
    return None


def loopback_calls(port):
    """This namespace's TCP connections to 127.0.0.1:`port`: their local port and state
    ("05" once their client has closed and waits for the server to, as a call given up
    unanswered leaves one with a stopped server)."""
    server = "0100007F:%04X" % port
    calls = {}
    with open("/proc/net/tcp") as f:
        next(f)
        for line in f:
            fields = line.split()
            if fields[2] == server:
                calls[int(fields[1].split(":")[1], 16)] = fields[3]
    return calls


def listed(programs):
    """Those of `programs` that rpcbind lists over tcp, or None when it does not answer."""
    entries = portmap_list()
    if entries is None:
        return None
    return [p for p in programs if any(number == p and protocol == socket.IPPROTO_TCP
                                       for number, _version, protocol, _port in entries)]


def unlisted_within(programs, seconds):
    """Waits at most `seconds` for rpcbind to answer that it lists none of `programs`: []
    then, else its last answer (those still listed, or None when it did not answer). A
    removal made after the end of what ended is seen as soon as it is made, and a
    portmapper that stopped answering is never taken for one that lists nothing."""
    last = [None]

    def none_listed():
        last[0] = listed(programs)
        return last[0] == []

    wait_until(none_listed, seconds)
    return last[0]


def presence_pid(path):
    """The pid of the process answering at the presence socket, or None."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.settimeout(1)
        s.connect(path)
        pid, _, _ = struct.unpack("3i", s.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i")))
        return pid
    except OSError:
        return None
    finally:
        s.close()


def request_close(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(1)
    s.connect(path)
    s.sendall(b"CLOSE\n")
    s.close()


def lxi(command):
    run = subprocess.run(["timeout", "10", "/usr/bin/python3", LXI_SCPI, "127.0.0.1", command], capture_output=True, text=True)
    return (run.stdout + run.stderr).replace("\n", "")


def pyvisa_manager():
    """pyvisa-py's resource manager, or None when the package is missing."""
    try:
        import pyvisa
        return pyvisa.ResourceManager("@py")
    except Exception:  # the package, numpy or the backend is not there
        return None


class ParkedQuery:
    """A controller's query whose read waits in the device, on a thread of its own: the
    write goes through, then the read parks until the reply or the end of the link.
    pyvisa-py 0.5.1 takes a connection's end for "nothing yet" and waits out its timeout,
    so the timeout is kept below the test's patience."""

    def __init__(self, manager, message, timeout_ms=8000):
        self.session = manager.open_resource(RESOURCE)
        self.session.timeout = timeout_ms
        self.result = None
        self.ended_at = None
        self.thread = threading.Thread(target=self._run, args=(message,), daemon=True)
        self.thread.start()

    def _run(self, message):
        try:
            self.result = "answer " + self.session.query(message).strip()
        except Exception as e:  # an ended link shows as any of pyvisa-py's errors
            self.result = "error " + type(e).__name__
        self.ended_at = time.monotonic()

    def ended_by(self, deadline):
        self.thread.join(max(0.0, deadline - time.monotonic()))
        return not self.thread.is_alive()


def end_run(rpcbind, started, work):
    """Whatever a case left: the test's rpcbind, every process still running, the folder."""
    rpcbind.stop()
    for process in started:
        if process.poll() is None:
            process.kill()
    shutil.rmtree(work, ignore_errors=True)


def run_cases(body, started, work):
    """A case script's frame: orphans adopted, the test's own rpcbind started, body(cases,
    rpcbind) run, then whatever it left cleaned up, a failed start included; the cases'
    exit code."""
    cases = Cases()
    if not become_subreaper():
        print("FAILED: cannot adopt orphans (prctl)")
        return 1
    rpcbind = Rpcbind(work)
    try:
        try:
            rpcbind.start()
        except RuntimeError as e:
            cases.ok("the test's own rpcbind starts", False, str(e))
            return cases.finish()
        body(cases, rpcbind)
    finally:
        end_run(rpcbind, started, work)
    return cases.finish()


def exit_now(code):
    """pyvisa-py would close the dead bridges' sessions at exit, waiting seconds for each."""
    sys.stdout.flush()
    os._exit(code)
