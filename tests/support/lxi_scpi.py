#!/usr/bin/env python3
# A VXI-11 controller outside our code: Debian's liblxi (the library of lxi-tools, without
# its GTK program) finds the device through the portmapper, links, writes one command
# and, for a query, prints the reply.
#
#   lxi_scpi.py ADDRESS COMMAND
#
# Exits 1 with the failing step on standard error when a step fails.

import ctypes
import sys

VXI11 = 0  # lxi_protocol_t
TIMEOUT_MS = 10000
REPLY_BYTES = 65536


def main():
    if len(sys.argv) != 3:
        print("usage: lxi_scpi.py ADDRESS COMMAND", file=sys.stderr)
        return 2
    address, command = sys.argv[1], sys.argv[2]
    try:
        lxi = ctypes.CDLL("liblxi.so.1")
    except OSError as error:
        print("Error: liblxi is not installed: %s" % error, file=sys.stderr)
        return 1
    lxi.lxi_connect.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
    lxi.lxi_send.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
    lxi.lxi_receive.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
    lxi.lxi_disconnect.argtypes = [ctypes.c_int]
    if lxi.lxi_init() != 0:
        print("Error: lxi_init failed", file=sys.stderr)
        return 1
    device = lxi.lxi_connect(address.encode(), 0, b"inst0", TIMEOUT_MS, VXI11)
    if device < 0:
        print("Error: Failed to connect", file=sys.stderr)
        return 1
    try:
        message = (command + "\n").encode()
        if lxi.lxi_send(device, message, len(message), TIMEOUT_MS) < 0:
            print("Error: Failed to send message", file=sys.stderr)
            return 1
        if "?" in command:
            reply = ctypes.create_string_buffer(REPLY_BYTES)
            length = lxi.lxi_receive(device, reply, REPLY_BYTES, TIMEOUT_MS)
            if length < 0:
                print("Error: Failed to receive message", file=sys.stderr)
                return 1
            print(reply.raw[:length].decode(errors="replace").rstrip("\n"))
    finally:
        lxi.lxi_disconnect(device)
    return 0


if __name__ == "__main__":
    sys.exit(main())
