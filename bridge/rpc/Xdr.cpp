/*
 * Moves big-endian words and padded byte runs in and out of byte buffers. Everything is built on
 * Uint32: Opaque puts or expects a length word before its data, and String is Opaque with text.
 */
#include "bridge/rpc/Xdr.h"

std::uint32_t XdrReader::Uint32() {
  // Offset never passes the end of Bytes, so the subtraction cannot wrap.
  if (Failed || Bytes.size() - Offset < 4) {
    Failed = true;
    return 0;
  }
  const std::uint8_t* p = Bytes.data() + Offset;
  Offset += 4;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool XdrReader::Bool() {
  const std::uint32_t value = Uint32();
  if (value > 1) Failed = true;
  return value == 1;
}

std::span<const std::uint8_t> XdrReader::Opaque(std::uint32_t maxLength) {
  const std::uint32_t length = Uint32();
  // Compared before the padding is added, so a length near 2^32 cannot wrap.
  if (Failed || length > maxLength || length > Bytes.size() - Offset ||
      XdrPadded(length) > Bytes.size() - Offset) {
    Failed = true;
    return {};
  }
  const auto data = Bytes.subspan(Offset, length);
  // A length of 5 moves on 8 bytes: the view covers 5, and the 3 of padding are skipped whatever
  // they hold.
  Offset += XdrPadded(length);
  return data;
}

std::string XdrReader::String(std::uint32_t maxLength) {
  const auto data = Opaque(maxLength);
  return std::string(data.begin(), data.end());
}

void XdrWriter::Uint32(std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  Out.insert(Out.end(), bytes, bytes + 4);
}

void XdrWriter::Opaque(std::span<const std::uint8_t> data) {
  Uint32(static_cast<std::uint32_t>(data.size()));
  Out.insert(Out.end(), data.begin(), data.end());
  // 5 bytes of data get 3 zeros, 8 get none.
  Out.resize(Out.size() + (XdrPadded(data.size()) - data.size()), 0);
}

void XdrWriter::String(const std::string& text) {
  Opaque({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}
