# A lifecycle test whose own rpcbind cannot start fails at once, in rpcbind's own words,
# runs none of its cases and leaves nothing running. The machine without /etc/services (a
# minimal Debian without netbase) is made by hiding the file in this namespace.
#
#   in_namespace.sh failed_start_cases.py

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gpib_lifecycle import Cases, Rpcbind, exit_now, run_cases  # noqa: E402

BODY_RAN = "the cases ran"


def frame_without_services():
    """The case scripts' frame, as a process of its own: its exit code is the test's."""
    work = tempfile.mkdtemp(prefix="gpib-failed-start-")
    exit_now(run_cases(lambda cases, rpcbind: print(BODY_RAN), [], work))


def others_running():
    """Every process of this PID namespace but this one, with its command line."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) != os.getpid():
            try:
                with open("/proc/%s/cmdline" % name, "rb") as f:
                    found.append(name + " " + f.read().replace(b"\0", b" ").decode(errors="replace").strip())
            except OSError:
                pass  # ended while we looked
    return found


def hide_services():
    if os.path.exists("/etc/services"):
        subprocess.run(["mount", "--bind", "/dev/null", "/etc/services"], check=True)


def main():
    if sys.argv[1:] == ["--frame"]:
        frame_without_services()
    cases = Cases()
    if os.getpid() != 1:
        print("FAILED: not the first process of a PID namespace of its own (in_namespace.sh)")
        return 1

    hide_services()
    work = tempfile.mkdtemp(prefix="gpib-failed-start-out-")
    # The folder is the frame's output and the failing daemon's; a run leaves none behind.
    try:
        output_path = os.path.join(work, "frame.out")
        with open(output_path, "w") as out:
            code = subprocess.run([sys.executable, "-u", os.path.abspath(__file__), "--frame"],
                                  stdout=out, stderr=subprocess.STDOUT).returncode
        with open(output_path, errors="replace") as f:
            output = f.read()
        print(output, end="")
        cases.check("without /etc/services: the frame fails", 1, code)
        cases.ok("without /etc/services: the start is named as the failure",
                 "FAILED: the test's own rpcbind starts: rpcbind did not answer" in output, output)
        cases.ok("without /etc/services: in rpcbind's own words",
                 "cannot get local address for tcp" in output, output)
        cases.ok("without /etc/services: no case ran", BODY_RAN not in output, output)
        cases.check("without /etc/services: nothing is left running", [], others_running())

        # A daemon that ends at once is reported at once with its exit code and its words.
        rpcbind = Rpcbind(work, ("sh", "-c", "echo no portmapper today >&2; exit 3"))
        try:
            rpcbind.start()
            said = "it started"
        except RuntimeError as e:
            said = str(e)
        cases.ok("a daemon that ends: its code and words",
                 "ended with 3: no portmapper today" in said, said)
        cases.check("a daemon that ends: nothing is left running", [], others_running())
        return cases.finish()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    exit_now(main())
