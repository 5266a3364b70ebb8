#!/usr/bin/env python3
# Runs a command as the subreaper of everything it starts, so that a process a test
# started and never ended (a daemon, a program, the child of either) comes to us when its
# parent ends instead of living on under the machine's first process. Once the command has
# ended, any such process still running is named and killed, and the run fails.
#
#   no-leftovers.py COMMAND ARGUMENTS...

import ctypes
import os
import signal
import subprocess
import sys
import time

PR_SET_CHILD_SUBREAPER = 36
# A test's child with a parent-death signal is killed as its parent ends, and comes to us
# a moment before it is gone: that moment is no leftover.
PARTING_SECONDS = 5


def children():
    """The pids of our live children (adopted orphans) with their command lines."""
    found = {}
    me = str(os.getpid())
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if fields[1] != me or fields[0] == "Z":
                continue
            with open("/proc/%s/cmdline" % name, "rb") as f:
                found[int(name)] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except (OSError, IndexError):
            continue  # ended while we looked
    return found


def reap_all():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def main():
    if len(sys.argv) < 2:
        print("usage: no-leftovers.py COMMAND ARGUMENTS...", file=sys.stderr)
        return 2
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print("no-leftovers: cannot adopt orphans (prctl): %s" % os.strerror(ctypes.get_errno()), file=sys.stderr)
        return 1
    code = subprocess.call(sys.argv[1:])
    end = time.monotonic() + PARTING_SECONDS
    while True:
        reap_all()
        left = children()
        if not left or time.monotonic() > end:
            break
        time.sleep(0.05)
    for pid, command in sorted(left.items()):
        print("no-leftovers: a test left pid %d running: %s" % (pid, command), file=sys.stderr)
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    reap_all()
    if left:
        print("no-leftovers: %d process(es) outlived their tests" % len(left), file=sys.stderr)
        return code or 1
    return code


if __name__ == "__main__":
    sys.exit(main())
