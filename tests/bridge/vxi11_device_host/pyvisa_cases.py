#!/usr/bin/python3
# Debian's pyvisa-py, unmodified, against the device host found through rpcbind. Prints one
# "ok:" or "FAILED:" line per case and writes the doubles of the upload it sent, as the
# host prints them, to the file named by its argument.
import random
import struct
import sys

import numpy
import pyvisa

RESOURCE = "TCPIP::127.0.0.1::INSTR"
failures = 0


def check(name, ok, detail=""):
    global failures
    if ok:
        print("ok: " + name)
    else:
        failures += 1
        print("FAILED: " + name + (": " + detail if detail else ""))


def trace_points():
    # As the host's fake main program answers FDATa.
    points = [(k - 10001) / 8 for k in range(20002)]
    points[10001] = -0.0
    points[0] = 5e-324
    points[-1] = sys.float_info.max
    return points


def main():
    rm = pyvisa.ResourceManager("@py")
    a = rm.open_resource(RESOURCE)
    a.timeout = 20000

    # A long upload goes out in pieces of the device's maxRecvSize.
    rng = random.Random(57)
    upload = [rng.uniform(-1e3, 1e3) for _ in range(20002)]
    message = "SENS1:CORR:COLL:DATA:OPEN 1," + ",".join(repr(v) for v in upload)
    check("the upload is over 300 KB", len(message) > 300_000, str(len(message)))
    a.write(message)
    with open(sys.argv[1], "w") as out:
        out.write(struct.pack("<%dd" % len(upload), *upload).hex())
    check("no error after the upload", a.query("SYST:ERR?").strip() == "0, No error")

    expected = trace_points()
    a.write("FORM:DATA REAL;:FORM:BORD NORM")
    got = a.query_binary_values("CALC1:DATA:FDAT?", datatype="d", is_big_endian=False, container=list)
    check("REAL blocks equal the values bit for bit" + (" (%d values)" % len(got)),
          struct.pack("<%dd" % len(got), *got) == struct.pack("<%dd" % len(expected), *expected),
          "%d values" % len(got))
    a.write("FORM:DATA REAL32;:FORM:BORD SWAP")
    got32 = a.query_binary_values("CALC1:DATA:FDAT?", datatype="f", is_big_endian=True, container=numpy.array)
    with numpy.errstate(over="ignore"):
        want32 = numpy.array(expected, dtype=numpy.float64).astype(numpy.float32)
    check("REAL32 SWAPped equals numpy's float32", got32.astype(numpy.float32).tobytes() == want32.tobytes())

    # A clear drops the query's response.
    a.write("*IDN?")
    a.clear()
    a.timeout = 500
    try:
        a.read()
        check("nothing to read after clear()", False, "a response came")
    except pyvisa.errors.VisaIOError:
        check("nothing to read after clear()", True)
    a.timeout = 20000

    # An exclusive lock keeps another session out until it is released.
    b = rm.open_resource(RESOURCE)
    b.timeout = 500
    a.lock_excl()
    try:
        b.write("*CLS")
        check("a write under another session's lock fails", False, "it worked")
    except pyvisa.errors.VisaIOError:
        check("a write under another session's lock fails", True)
    a.unlock()
    b.timeout = 5000
    try:
        b.write("*CLS")
        check("the write works after unlock()", True)
    except pyvisa.errors.VisaIOError as e:
        check("the write works after unlock()", False, str(e))
    b.close()
    a.close()
    rm.close()


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # a case that raised where it should not have
        failures += 1
        print("FAILED: " + type(e).__name__ + ": " + str(e))
    sys.exit(1 if failures else 0)
