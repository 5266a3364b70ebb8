#pragma once
// libtirpc's memory XDR stream as an independent encoder and decoder for the suites.

#include <rpc/rpc.h>

#include <cstdint>
#include <vector>

// Encodes and decodes nothing: the void arguments and results of a call.
inline bool_t XdrNothing(XDR*, ...) { return TRUE; }

class TirpcEncoder {
 public:
  explicit TirpcEncoder(std::size_t size = 1 << 16) : Buffer(size) {
    xdrmem_create(&Xdr, reinterpret_cast<char*>(Buffer.data()), static_cast<u_int>(Buffer.size()), XDR_ENCODE);
  }
  ~TirpcEncoder() { xdr_destroy(&Xdr); }
  XDR* operator->() { return &Xdr; }
  XDR* get() { return &Xdr; }
  std::vector<std::uint8_t> Bytes() {
    return std::vector<std::uint8_t>(Buffer.begin(), Buffer.begin() + xdr_getpos(&Xdr));
  }

 private:
  std::vector<std::uint8_t> Buffer;
  XDR Xdr{};
};

class TirpcDecoder {
 public:
  explicit TirpcDecoder(std::vector<std::uint8_t> bytes) : Buffer(std::move(bytes)) {
    xdrmem_create(&Xdr, reinterpret_cast<char*>(Buffer.data()), static_cast<u_int>(Buffer.size()), XDR_DECODE);
  }
  ~TirpcDecoder() { xdr_destroy(&Xdr); }
  XDR* get() { return &Xdr; }
  std::size_t Position() { return xdr_getpos(&Xdr); }

 private:
  std::vector<std::uint8_t> Buffer;
  XDR Xdr{};
};
