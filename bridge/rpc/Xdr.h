#pragma once
// External data representation over byte spans: big-endian 32-bit units, opaque data
// padded to four bytes. The reader checks every length against the bytes left before it
// uses it, and a failed read leaves the reader failed for good, so a decoder reads all its
// fields and looks at Ok() once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class XdrReader {
 public:
  explicit XdrReader(std::span<const std::uint8_t> bytes) : Bytes(bytes) {}

  std::uint32_t Uint32();
  std::int32_t Int32() { return static_cast<std::int32_t>(Uint32()); }
  // Any value but 0 and 1 fails the reader.
  bool Bool();
  // Variable-length opaque data of at most `maxLength` bytes; the view points into the
  // input, which must outlive it.
  std::span<const std::uint8_t> Opaque(std::uint32_t maxLength = UINT32_MAX);
  std::string String(std::uint32_t maxLength = UINT32_MAX);

  bool Ok() const { return !Failed; }
  // True when every byte was read and nothing failed: arguments with bytes left over are
  // garbage as much as arguments that end early.
  bool Done() const { return !Failed && Offset == Bytes.size(); }
  std::size_t Left() const { return Failed ? 0 : Bytes.size() - Offset; }
  std::span<const std::uint8_t> Rest() const { return Bytes.subspan(Failed ? Bytes.size() : Offset); }
  void Fail() { Failed = true; }

 private:
  std::span<const std::uint8_t> Bytes;
  std::size_t Offset = 0;
  bool Failed = false;
};

class XdrWriter {
 public:
  explicit XdrWriter(std::vector<std::uint8_t>& out) : Out(out) {}
  void Uint32(std::uint32_t value);
  void Int32(std::int32_t value) { Uint32(static_cast<std::uint32_t>(value)); }
  void Bool(bool value) { Uint32(value ? 1 : 0); }
  void Opaque(std::span<const std::uint8_t> data);
  void String(const std::string& text);

 private:
  std::vector<std::uint8_t>& Out;
};

// Bytes needed by `length` bytes of opaque data and their padding, without the length word.
constexpr std::size_t XdrPadded(std::size_t length) { return (length + 3) & ~std::size_t{3}; }
