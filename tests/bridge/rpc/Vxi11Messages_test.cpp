/*
 * Checks the VXI-11 argument decoders and result encoders against libtirpc, so that both sides of
 * each message are not written by the same code. For arguments, libtirpc encodes the fields and
 * the bridge's Decode functions read them back; for results, the bridge's Encode functions write
 * and libtirpc reads. Malformed arguments must make a decoder return false.
 */
#include "bridge/vxi11/Vxi11Messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/bridge/rpc/TirpcXdr.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fields as libtirpc writes them, in the order the protocol's structures declare them.
Bytes Encode(const std::function<bool(XDR*)>& fields) {
  // A filter that fails is reported as a test failure, but the bytes written so far are still
  // returned.
  TirpcEncoder enc;
  EXPECT_TRUE(fields(enc.get()));
  return enc.Bytes();
}

// The XDR filters take a pointer because the same function encodes and decodes, so the helpers
// hand over the address of their own by-value copy.
bool U(XDR* x, u_int v) { return xdr_u_int(x, &v); }
bool I(XDR* x, int v) { return xdr_int(x, &v); }
// Taken by value because xdr_bytes wants a pointer to writable characters. It writes a length
// word, the bytes and zero padding up to a multiple of four.
bool O(XDR* x, std::string data) {
  char* p = data.data();
  u_int n = static_cast<u_int>(data.size());
  return xdr_bytes(x, &p, &n, 1u << 20);
}

TEST(Vxi11Messages, DecodesEveryArgumentLibtirpcWrites) {
  Vxi11CreateLinkParms link;
  EXPECT_TRUE(DecodeCreateLink(Encode([](XDR* x) { return I(x, 7) && U(x, 1) && U(x, 5000) && O(x, "INST0"); }), link));
  EXPECT_EQ(link.ClientId, 7);
  EXPECT_TRUE(link.LockDevice);
  EXPECT_EQ(link.LockTimeout, 5000u);
  EXPECT_EQ(link.Device, "INST0");

  const Bytes writeArgs = Encode([](XDR* x) {
    return I(x, 3) && U(x, 0xFFFFFFFF) && U(x, 0) && U(x, 8) && O(x, "*IDN?\n");
  });
  Vxi11WriteParms write;
  ASSERT_TRUE(DecodeWrite(writeArgs, write));
  EXPECT_EQ(write.Lid, 3);
  EXPECT_EQ(write.IoTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(write.Flags, Vxi11FlagEnd);
  EXPECT_EQ(std::string(write.Data.begin(), write.Data.end()), "*IDN?\n");

  Vxi11ReadParms read;
  ASSERT_TRUE(DecodeRead(Encode([](XDR* x) { return I(x, 3) && U(x, 0) && U(x, 1) && U(x, 2) && U(x, 0x80) && I(x, '\n'); }),
                         read));
  EXPECT_EQ(read.RequestSize, 0u);
  EXPECT_EQ(read.Flags, Vxi11FlagTermCharSet);
  EXPECT_EQ(read.TermChar, '\n');

  Vxi11GenericParms generic;
  ASSERT_TRUE(DecodeGeneric(Encode([](XDR* x) { return I(x, 2) && U(x, 1) && U(x, 100) && U(x, 200); }), generic));
  EXPECT_EQ(generic.LockTimeout, 100u);
  EXPECT_EQ(generic.IoTimeout, 200u);

  Vxi11RemoteFunc remote;
  ASSERT_TRUE(DecodeRemoteFunc(
      Encode([](XDR* x) { return U(x, 0x7F000001) && U(x, 4567) && U(x, Vxi11InterruptProgram) && U(x, 1) && U(x, 0); }),
      remote));
  EXPECT_EQ(remote.HostAddr, 0x7F000001u);
  EXPECT_EQ(remote.HostPort, 4567u);

  Vxi11EnableSrqParms srq;
  ASSERT_TRUE(DecodeEnableSrq(Encode([](XDR* x) { return I(x, 1) && U(x, 1) && O(x, "kvz-srq"); }), srq));
  EXPECT_EQ(std::string(srq.Handle.begin(), srq.Handle.end()), "kvz-srq");

  Vxi11LockParms lock;
  ASSERT_TRUE(DecodeLock(Encode([](XDR* x) { return I(x, 4) && U(x, 1) && U(x, 300); }), lock));
  EXPECT_EQ(lock.LockTimeout, 300u);

  Vxi11DocmdParms docmd;
  ASSERT_TRUE(DecodeDocmd(
      Encode([](XDR* x) { return I(x, 1) && U(x, 0) && U(x, 1) && U(x, 1) && I(x, 0x20000) && U(x, 1) && I(x, 2) && O(x, "ab"); }),
      docmd));
  EXPECT_EQ(docmd.Cmd, 0x20000);

  std::int32_t lid = 0;
  ASSERT_TRUE(DecodeLink(Encode([](XDR* x) { return I(x, 12); }), lid));
  EXPECT_EQ(lid, 12);
}

TEST(Vxi11Messages, RefusesShortLongAndOversizedArguments) {
  // The encoding is 28 bytes: four words, a length word of 6, six characters and two of padding.
  // The loop tries lengths 0 to 27; at 26 only the padding is lacking, and that is refused too.
  const Bytes write = Encode([](XDR* x) { return I(x, 3) && U(x, 1) && U(x, 1) && U(x, 8) && O(x, "*IDN?\n"); });
  Vxi11WriteParms parms;
  // Every cut, a device_write two bytes short among them, is garbage; so is a byte more.
  for (std::size_t length = 0; length < write.size(); ++length) {
    EXPECT_FALSE(DecodeWrite(std::span(write).first(length), parms)) << length;
  }
  Bytes longer = write;
  // Four bytes keep the input a whole number of XDR words, so it is the leftover itself that has
  // to be refused.
  longer.insert(longer.end(), 4, 0);
  EXPECT_FALSE(DecodeWrite(longer, parms));

  Vxi11EnableSrqParms srq;
  // A handle of 40 bytes is the longest accepted, and 41 is refused although it is encoded
  // correctly.
  EXPECT_TRUE(DecodeEnableSrq(Encode([](XDR* x) { return I(x, 1) && U(x, 1) && O(x, std::string(40, 'h')); }), srq));
  EXPECT_FALSE(DecodeEnableSrq(Encode([](XDR* x) { return I(x, 1) && U(x, 1) && O(x, std::string(41, 'h')); }), srq));
  Vxi11CreateLinkParms link;
  EXPECT_FALSE(DecodeCreateLink(Encode([](XDR* x) { return I(x, 1) && U(x, 2) && U(x, 0) && O(x, "inst0"); }), link))
      << "a boolean of 2";
}

TEST(Vxi11Messages, LibtirpcReadsEveryResult) {
  Bytes out;
  // The encoders append to the same buffer, so seven results lie back to back and the reads below
  // must take them in this order. Together they fill 72 bytes.
  EncodeCreateLinkResp(out, Vxi11Error::NoError, 5, 1234, 1024);
  EncodeWriteResp(out, Vxi11Error::IoTimeout, 6);
  const Bytes data = {'1', ',', '2', '\n', 0};
  EncodeReadResp(out, Vxi11Error::NoError, Vxi11ReasonEnd, data);
  EncodeReadStbResp(out, Vxi11Error::NoError, 100);
  EncodeError(out, Vxi11Error::Abort);
  EncodeDocmdResp(out, Vxi11Error::OperationNotSupported);
  EncodeSrq(out, Bytes{'k', 'v', 'z'});
  TirpcDecoder dec(out);
  XDR* x = dec.get();
  const auto u = [x] {
    u_int v = 0;
    EXPECT_TRUE(xdr_u_int(x, &v));
    return v;
  };
  const auto o = [x] {
    // With a null pointer xdr_bytes allocates the buffer itself, hence the free below. For a
    // length of zero it may leave the pointer null, which std::string must not be given.
    char* p = nullptr;
    u_int n = 0;
    EXPECT_TRUE(xdr_bytes(x, &p, &n, 1000));
    std::string s(p != nullptr ? p : "", n);
    free(p);
    return s;
  };
  // Elements of a braced list are evaluated from left to right, so the u() calls read consecutive
  // words. As ordinary function arguments their order would not be fixed.
  EXPECT_EQ(std::vector<u_int>({u(), u(), u(), u()}), std::vector<u_int>({0, 5, 1234, 1024}));
  EXPECT_EQ(std::vector<u_int>({u(), u()}), std::vector<u_int>({15, 6}));
  EXPECT_EQ(std::vector<u_int>({u(), u()}), std::vector<u_int>({0, 4}));
  // The explicit length keeps the trailing zero byte, which a plain literal conversion would drop.
  EXPECT_EQ(o(), std::string("1,2\n\0", 5));
  EXPECT_EQ(std::vector<u_int>({u(), u(), u()}), std::vector<u_int>({0, 100, 23}));
  EXPECT_EQ(u(), 8u);
  EXPECT_EQ(o(), "");
  EXPECT_EQ(o(), "kvz");
  EXPECT_EQ(dec.Position(), out.size());
}

}  // namespace
