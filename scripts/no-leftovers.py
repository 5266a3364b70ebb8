#!/usr/bin/env python3
# Runs a command as the subreaper of everything it starts, so that a process a test
# started and never ended (a daemon, a program, the child of either) comes to us when its
# parent ends instead of living on under the machine's first process. Once the command has
# ended, every such process still running, and every process those left in turn, is named
# and killed, and the run fails.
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


def processes():
    """Every live process: pid -> (parent's pid, command line). Zombies are left out: they
    run nothing, and their parent (or we, once it is gone) reaps them."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if fields[0] == "Z":
                continue
            with open("/proc/%s/cmdline" % name, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            found[int(name)] = (int(fields[1]), command)
        except (OSError, IndexError, ValueError):
            continue  # ended while we looked
    return found


def descendants():
    """Our live descendants, parents before their children: pid -> (parent, command).
    Only our own children are orphans we adopted; their children still have their parent,
    and are left behind just the same."""
    table = processes()
    below = {}
    for pid, (parent, _) in table.items():
        below.setdefault(parent, []).append(pid)
    found = {}
    todo = sorted(below.get(os.getpid(), []))
    while todo:
        pid = todo.pop(0)
        if pid in found:
            continue
        found[pid] = table[pid]
        todo.extend(sorted(below.get(pid, [])))
    return found


def stop_all():
    """Stops every descendant, and those that forked while we stopped the others, so that
    the list we name and kill is complete."""
    stopped = {}
    while True:
        fresh = {pid: p for pid, p in descendants().items() if pid not in stopped}
        if not fresh:
            return stopped
        for pid in fresh:
            try:
                os.kill(pid, signal.SIGSTOP)
            except ProcessLookupError:
                pass
        stopped.update(fresh)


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
        if not descendants() or time.monotonic() > end:
            break
        time.sleep(0.05)
    left = stop_all()
    for pid, (parent, command) in left.items():
        whose = "" if parent == os.getpid() else " (left by pid %d)" % parent
        print("no-leftovers: a test left pid %d running%s: %s" % (pid, whose, command), file=sys.stderr)
    # Killed parents hand their children to us; whatever is still below us is killed too.
    while True:
        rest = descendants()
        for pid in rest:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        reap_all()
        if not rest:
            break
        time.sleep(0.01)
    if left:
        print("no-leftovers: %d process(es) outlived their tests" % len(left), file=sys.stderr)
        return code or 1
    return code


if __name__ == "__main__":
    sys.exit(main())
