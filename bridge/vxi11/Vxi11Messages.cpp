/*
 * Translates between XDR bytes and the structures of the VXI-11 calls. Each decoder reads its
 * fields in wire order and returns the reader's verdict at the end, so the statement order is the
 * format and must not be rearranged. The output is filled in along the way, even when the result
 * is false, and may be used only after true. The encoders append to the caller's buffer and leave
 * what it already holds in place.
 */
#include "bridge/vxi11/Vxi11Messages.h"

#include "bridge/rpc/Xdr.h"

bool DecodeCreateLink(std::span<const std::uint8_t> args, Vxi11CreateLinkParms& out) {
  XdrReader r(args);
  out.ClientId = r.Int32();
  out.LockDevice = r.Bool();
  out.LockTimeout = r.Uint32();
  // A device name is a short word; a longer one is no device of ours and needs no copy.
  out.Device = r.String(256);
  return r.Done();
}

bool DecodeWrite(std::span<const std::uint8_t> args, Vxi11WriteParms& out) {
  XdrReader r(args);
  out.Lid = r.Int32();
  out.IoTimeout = r.Uint32();
  out.LockTimeout = r.Uint32();
  out.Flags = r.Uint32();
  out.Data = r.Opaque();
  return r.Done();
}

bool DecodeRead(std::span<const std::uint8_t> args, Vxi11ReadParms& out) {
  XdrReader r(args);
  out.Lid = r.Int32();
  out.RequestSize = r.Uint32();
  out.IoTimeout = r.Uint32();
  out.LockTimeout = r.Uint32();
  out.Flags = r.Uint32();
  // A char travels as a whole unit; only its low byte counts.
  out.TermChar = static_cast<std::uint8_t>(r.Uint32());
  return r.Done();
}

bool DecodeGeneric(std::span<const std::uint8_t> args, Vxi11GenericParms& out) {
  XdrReader r(args);
  out.Lid = r.Int32();
  out.Flags = r.Uint32();
  // The lock timeout comes before the I/O timeout here, the reverse of the write, read and docmd
  // arguments.
  out.LockTimeout = r.Uint32();
  out.IoTimeout = r.Uint32();
  return r.Done();
}

bool DecodeRemoteFunc(std::span<const std::uint8_t> args, Vxi11RemoteFunc& out) {
  XdrReader r(args);
  out.HostAddr = r.Uint32();
  out.HostPort = r.Uint32();
  out.ProgNum = r.Uint32();
  out.ProgVers = r.Uint32();
  out.ProgFamily = r.Uint32();
  return r.Done();
}

bool DecodeEnableSrq(std::span<const std::uint8_t> args, Vxi11EnableSrqParms& out) {
  XdrReader r(args);
  out.Lid = r.Int32();
  out.Enable = r.Bool();
  // The bound applies while reading, and the bytes are then copied into the structure's own
  // vector, so the handle can outlive the argument buffer.
  const auto handle = r.Opaque(Vxi11MaxSrqHandle);
  out.Handle.assign(handle.begin(), handle.end());
  return r.Done();
}

bool DecodeLock(std::span<const std::uint8_t> args, Vxi11LockParms& out) {
  XdrReader r(args);
  out.Lid = r.Int32();
  out.Flags = r.Uint32();
  out.LockTimeout = r.Uint32();
  return r.Done();
}

bool DecodeDocmd(std::span<const std::uint8_t> args, Vxi11DocmdParms& out) {
  XdrReader r(args);
  out.Lid = r.Int32();
  out.Flags = r.Uint32();
  out.IoTimeout = r.Uint32();
  out.LockTimeout = r.Uint32();
  out.Cmd = r.Int32();
  out.NetworkOrder = r.Bool();
  out.DataSize = r.Int32();
  out.DataIn = r.Opaque();
  return r.Done();
}

bool DecodeLink(std::span<const std::uint8_t> args, std::int32_t& lid) {
  XdrReader r(args);
  lid = r.Int32();
  return r.Done();
}

bool DecodeSrq(std::span<const std::uint8_t> args, std::vector<std::uint8_t>& handle) {
  XdrReader r(args);
  const auto data = r.Opaque(Vxi11MaxSrqHandle);
  handle.assign(data.begin(), data.end());
  return r.Done();
}

void EncodeCreateLinkResp(std::vector<std::uint8_t>& out, Vxi11Error error, std::int32_t lid,
                          std::uint16_t abortPort, std::uint32_t maxRecvSize) {
  XdrWriter w(out);
  w.Int32(static_cast<std::int32_t>(error));
  w.Int32(lid);
  // XDR has no 16-bit item, so the port is widened to a full four-byte unit.
  w.Uint32(abortPort);
  w.Uint32(maxRecvSize);
}

void EncodeWriteResp(std::vector<std::uint8_t>& out, Vxi11Error error, std::uint32_t size) {
  XdrWriter w(out);
  w.Int32(static_cast<std::int32_t>(error));
  w.Uint32(size);
}

void EncodeReadResp(std::vector<std::uint8_t>& out, Vxi11Error error, std::uint32_t reason,
                    std::span<const std::uint8_t> data) {
  XdrWriter w(out);
  w.Int32(static_cast<std::int32_t>(error));
  w.Uint32(reason);
  // The data carries its own length and is padded to a multiple of four: 3 bytes take 4 for the
  // length and 4 for the data, making a 16-byte result with the error and reason.
  w.Opaque(data);
}

void EncodeReadStbResp(std::vector<std::uint8_t>& out, Vxi11Error error, std::uint8_t stb) {
  XdrWriter w(out);
  w.Int32(static_cast<std::int32_t>(error));
  w.Uint32(stb);
}

void EncodeError(std::vector<std::uint8_t>& out, Vxi11Error error) {
  XdrWriter w(out);
  w.Int32(static_cast<std::int32_t>(error));
}

void EncodeDocmdResp(std::vector<std::uint8_t>& out, Vxi11Error error) {
  XdrWriter w(out);
  w.Int32(static_cast<std::int32_t>(error));
  // An empty opaque still occupies its four-byte length of zero, so this result is 8 bytes, where
  // EncodeError alone writes 4.
  w.Opaque({});
}

// These are call arguments, not a reply, so no error code leads them; DecodeSrq reads the same
// layout back.
void EncodeSrq(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> handle) {
  XdrWriter w(out);
  w.Opaque(handle);
}
