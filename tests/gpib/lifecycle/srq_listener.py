# A controller that asks for service requests over the VXI-11 interrupt channel, on
# pyvisa-py's own RPC classes: an interrupt server on its rpc.TCPServer and the core client
# found through rpcbind. pyvisa-py 0.5.1's create_intr_chan packs the wrong structure, so
# the channel is made with make_call and the remote-function packer.

import socket
import threading

from pyvisa_py.protocols import rpc, vxi11

LOOPBACK = 0x7F000001
TCP_FAMILY = 0
END_FLAG = 8


class InterruptServer(rpc.TCPServer):
    def __init__(self):
        rpc.TCPServer.__init__(self, "127.0.0.1", vxi11.DEVICE_INTR_PROG, vxi11.DEVICE_INTR_VERS, 0)
        self.port = self.sock.getsockname()[1]
        self.handles = []
        self.arrived = threading.Event()
        # Listening before the device is told of the channel: it connects at once.
        self.sock.listen(1)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            self.loop()
        except (OSError, EOFError):  # the device closed the channel, or we did
            pass

    def handle_30(self):  # device_intr_srq
        handle = self.unpacker.unpack_opaque()
        self.turn_around()
        self.handles.append(handle)
        self.arrived.set()

    def close(self):
        self.sock.close()


class SrqController:
    """One link with service requests enabled under `handle` and its interrupt channel."""

    def __init__(self, handle):
        self.server = InterruptServer()
        self.core = vxi11.CoreClient("127.0.0.1")
        error, self.link, _, _ = self.core.create_link(0, False, 0, "inst0")
        if error:
            raise RuntimeError("create_link: %d" % error)
        error = self.core.make_call(vxi11.CREATE_INTR_CHAN,
                                    (LOOPBACK, self.server.port, vxi11.DEVICE_INTR_PROG, vxi11.DEVICE_INTR_VERS,
                                     TCP_FAMILY),
                                    self.core.packer.pack_device_remote_func_parms, self.core.unpacker.unpack_device_error)
        if error:
            raise RuntimeError("create_intr_chan: %d" % error)
        error = self.core.device_enable_srq(self.link, True, handle)
        if error:
            raise RuntimeError("device_enable_srq: %d" % error)

    def write(self, text):
        error, _ = self.core.device_write(self.link, 5000, 0, END_FLAG, text.encode())
        return error

    def wait(self, seconds):
        """The handles that arrived, once one did or the patience ran out."""
        self.server.arrived.wait(seconds)
        return list(self.server.handles)

    def close(self):
        for step in (lambda: self.core.device_enable_srq(self.link, False, b""), self.core.destroy_intr_chan,
                     lambda: self.core.destroy_link(self.link), self.core.close, self.server.close):
            try:
                step()
            except (OSError, rpc.RPCError, socket.timeout):
                pass
