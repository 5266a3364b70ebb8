#!/usr/bin/env python3
# scripts/no-leftovers.py on commands that end clean and on commands that leave processes
# behind: a child that left a grandchild of its own must both be named and killed.
#
#   no_leftovers_test.py PATH/TO/no-leftovers.py

import ctypes
import os
import subprocess
import sys
import tempfile

PR_SET_CHILD_SUBREAPER = 36
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else ": " + detail))
    if not ok:
        failures.append(name)


# The command under test. "leave" starts a child in a session of its own that starts a
# grandchild, writes both pids to the file and becomes "kvezo-child"; the command ends as
# soon as it has. "clean" starts the same pair and ends them before it ends.
FIXTURE = r'''
import os, subprocess, sys, time
mode, pid_file, code = sys.argv[1], sys.argv[2], int(sys.argv[3])
read_end, write_end = os.pipe()
child = os.fork()
if child == 0:
    os.close(read_end)
    os.setsid()
    # Off the tool's output, which its caller reads to the end.
    quiet = os.open(os.devnull, os.O_RDWR)
    for fd in (0, 1, 2):
        os.dup2(quiet, fd)
    grandchild = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(3600)", "kvezo-grandchild"])
    with open(pid_file, "w") as f:
        f.write("%d %d\n" % (os.getpid(), grandchild.pid))
    if mode == "leave":
        # The pipe is closed on exec: the command ends only once the child bears the
        # name the tool must report, not while it is still this script.
        os.execv(sys.executable, [sys.executable, "-c", "import time; time.sleep(3600)", "kvezo-child"])
    os.write(write_end, b"x")
    os.close(write_end)
    grandchild.kill()
    grandchild.wait()
    os._exit(0)
os.close(write_end)
os.read(read_end, 1)
if mode == "clean":
    os.waitpid(child, 0)
sys.exit(code)
'''


def alive(pid):
    """Whether pid runs: a zombie has ended. Survivors of the tool come to us, the
    subreaper, so a pid can not be reused by another process before we reap it."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def reap_and_kill(pids):
    for pid in pids:
        if alive(pid):
            os.kill(pid, 9)
    while True:
        try:
            if os.waitpid(-1, os.WNOHANG)[0] == 0:
                return
        except ChildProcessError:
            return


def run(tool, work, mode, code):
    pid_file = os.path.join(work, mode + ".pids")
    result = subprocess.run([sys.executable, tool, sys.executable, "-c", FIXTURE, mode, pid_file, str(code)],
                            capture_output=True, text=True)
    with open(pid_file) as f:
        child, grandchild = (int(word) for word in f.read().split())
    return result, child, grandchild


def main():
    tool = sys.argv[1]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("cannot become a subreaper", file=sys.stderr)
        return 1
    with tempfile.TemporaryDirectory() as work:
        for code in (0, 3):
            result, child, grandchild = run(tool, work, "clean", code)
            check("a clean command exiting %d: the tool exits %d" % (code, code), result.returncode == code,
                  "exit %d, stderr %r" % (result.returncode, result.stderr))
            check("a clean command exiting %d: nothing named" % code, "no-leftovers" not in result.stderr,
                  result.stderr)
            reap_and_kill([child, grandchild])

        for code in (0, 3):
            result, child, grandchild = run(tool, work, "leave", code)
            expected = code or 1
            check("a child and grandchild left, command exiting %d: the tool fails with %d" % (code, expected),
                  result.returncode == expected, "exit %d, stderr %r" % (result.returncode, result.stderr))
            for who, pid, mark in (("child", child, "kvezo-child"), ("grandchild", grandchild, "kvezo-grandchild")):
                named = [line for line in result.stderr.splitlines() if (" pid %d " % pid) in line]
                check("the left %s is named (command exiting %d)" % (who, code),
                      len(named) == 1 and mark in named[0], result.stderr)
                check("the left %s is killed (command exiting %d)" % (who, code), not alive(pid))
            check("the count names both (command exiting %d)" % code,
                  "2 process(es) outlived their tests" in result.stderr, result.stderr)
            reap_and_kill([child, grandchild])
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
