"""One probe run for many requests: "<probe> serve" (tests/support/ProbeText.h, Probe::Serve).

A sanitized probe takes a good part of a second to start; an oracle that asks it dozens of
times starts it once. Each request is the words a single run takes as arguments and its
standard input; the answer is what that run prints. The probe's stderr goes to the test's.
close() ends the run and fails on a nonzero status, which is where a leak report shows.
"""
import subprocess


class ProbeSession:
    def __init__(self, probe):
        self.probe = probe
        self.process = subprocess.Popen([probe, "serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def run(self, args, stdin=""):
        """The request's output text; raises when the probe refuses it or ends."""
        words = [str(a) for a in args]
        data = stdin.encode()
        self.process.stdin.write((" ".join(words) + f"\n{len(data)}\n").encode() + data)
        self.process.stdin.flush()
        lines = []
        for line in self.process.stdout:
            text = line.decode()
            if text.startswith("end "):
                status = int(text.split()[1])
                if status != 0:
                    raise RuntimeError(f"{self.probe} {' '.join(words)}: status {status}")
                return "".join(lines)
            lines.append(text)
        raise RuntimeError(f"{self.probe} {' '.join(words)}: the probe ended with {self.process.wait()}")

    def close(self):
        self.process.stdin.close()
        status = self.process.wait()
        if status != 0:
            raise RuntimeError(f"{self.probe} serve ended with {status}")
