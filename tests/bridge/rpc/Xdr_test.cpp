/*
 * Checks XdrReader and XdrWriter against libtirpc in both directions, then feeds the reader
 * malformed input. Values must be read in the order they were written, since XDR carries no tags.
 * A reader that has failed stays failed, so a caller can read a whole structure and ask once at
 * the end.
 */
#include "bridge/rpc/Xdr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge/rpc/TirpcXdr.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Xdr, ReadsWhatLibtirpcWrites) {
  TirpcEncoder enc;
  u_int word = 0xDEADBEEF;
  int negative = -7;
  bool_t yes = 1;
  char data[] = {1, 2, 3, 4, 5};
  char* dataPtr = data;
  u_int dataLength = 5;
  std::string text = "inst0";
  char* textPtr = text.data();
  ASSERT_TRUE(xdr_u_int(enc.get(), &word) && xdr_int(enc.get(), &negative) && xdr_bool(enc.get(), &yes) &&
              xdr_bytes(enc.get(), &dataPtr, &dataLength, 100) && xdr_string(enc.get(), &textPtr, 100));
  const Bytes bytes = enc.Bytes();
  XdrReader r(bytes);
  EXPECT_EQ(r.Uint32(), 0xDEADBEEFu);
  EXPECT_EQ(r.Int32(), -7);
  EXPECT_TRUE(r.Bool());
  // The limit equals the length, so the bound is inclusive. Five bytes carry three of padding,
  // which must be skipped for the string after them to be found.
  const auto opaque = r.Opaque(5);
  EXPECT_EQ(Bytes(opaque.begin(), opaque.end()), Bytes({1, 2, 3, 4, 5}));
  EXPECT_EQ(r.String(), "inst0");
  EXPECT_TRUE(r.Done());
}

TEST(Xdr, LibtirpcReadsWhatWeWrite) {
  Bytes out;
  XdrWriter w(out);
  w.Uint32(42);
  w.Int32(-1);
  w.Bool(false);
  const Bytes data = {9, 8, 7};
  w.Opaque(data);
  w.String("*IDN?\n");
  // Three bytes take one of padding and six characters take two, giving 32 bytes in all.
  EXPECT_EQ(out.size() % 4, 0u);
  TirpcDecoder dec(out);
  u_int word = 0;
  int negative = 0;
  bool_t flag = 1;
  // Null pointers make libtirpc allocate the results, which the test frees at the end.
  char* dataPtr = nullptr;
  u_int dataLength = 0;
  char* text = nullptr;
  ASSERT_TRUE(xdr_u_int(dec.get(), &word) && xdr_int(dec.get(), &negative) && xdr_bool(dec.get(), &flag) &&
              xdr_bytes(dec.get(), &dataPtr, &dataLength, 100) && xdr_string(dec.get(), &text, 100));
  EXPECT_EQ(word, 42u);
  EXPECT_EQ(negative, -1);
  EXPECT_FALSE(flag);
  EXPECT_EQ(Bytes(dataPtr, dataPtr + dataLength), data);
  EXPECT_STREQ(text, "*IDN?\n");
  EXPECT_EQ(dec.Position(), out.size());
  free(dataPtr);
  free(text);
}

// Malformed inputs: each fails the reader, and nothing after the failure reads on.
TEST(Xdr, MalformedInputFailsTheReaderForGood) {
  struct Case {
    const char* Name;
    Bytes Input;
    std::uint32_t MaxLength;
  };
  const Case cases[] = {
      {"length word cut short", {0, 0, 0}, UINT32_MAX},
      {"length past the end", {0, 0, 0, 5, 1, 2, 3, 4}, UINT32_MAX},
      {"padding missing", {0, 0, 0, 3, 1, 2, 3}, UINT32_MAX},
      {"length near 2^32 does not wrap", {0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4}, UINT32_MAX},
      {"longer than allowed", {0, 0, 0, 4, 1, 2, 3, 4}, 3},
  };
  // Rounding 0xFFFFFFFE up to a multiple of four in 32 bits would give 0 and seem to fit. After a
  // failure Left is 0 even where input bytes remain unread.
  for (const Case& c : cases) {
    XdrReader r(c.Input);
    EXPECT_TRUE(r.Opaque(c.MaxLength).empty()) << c.Name;
    EXPECT_FALSE(r.Ok()) << c.Name;
    EXPECT_EQ(r.Uint32(), 0u) << c.Name;
    EXPECT_EQ(r.Left(), 0u) << c.Name;
  }
  const Bytes two = {0, 0, 0, 2};
  XdrReader b(two);
  b.Bool();
  EXPECT_FALSE(b.Ok()) << "a boolean of 2";
  const Bytes extra = {0, 0, 0, 1, 0, 0, 0, 2};
  XdrReader x(extra);
  x.Uint32();
  // Unread bytes are no failure in themselves; only Done tells that the input was used up.
  EXPECT_TRUE(x.Ok());
  EXPECT_FALSE(x.Done()) << "bytes left over";
}

}  // namespace
