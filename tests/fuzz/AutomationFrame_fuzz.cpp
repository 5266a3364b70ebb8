// Frames of the automation socket on arbitrary bytes, fed in pieces whose sizes the input's
// first byte picks, as the server and the client read them: every frame read encodes back
// to exactly the bytes it was read from, and a refused stream stays refused.

#include <cstddef>
#include <cstdint>
#include <string>

#include "remote/AutomationFrame.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  TFrameReader reader;
  std::size_t accepted = 0;
  std::size_t fed = 0;
  bool broken = false;
  while (fed < bytes.size() && !broken) {
    const std::size_t n = std::min(piece, bytes.size() - fed);
    reader.Append(bytes.data() + fed, n);
    fed += n;
    TFrame frame;
    for (;;) {
      const auto result = reader.Next(frame);
      if (result == TFrameReader::TResult::NeedMore) break;
      if (result == TFrameReader::TResult::Malformed) {
        FuzzCheck(!reader.Error().empty(), "a refused frame says why");
        FuzzCheck(reader.Next(frame) == TFrameReader::TResult::Malformed, "refused stays refused");
        broken = true;
        break;
      }
      const std::string again = EncodeFrame(frame);
      FuzzCheck(bytes.compare(accepted, again.size(), again) == 0,
                "a frame read encodes back to its bytes");
      accepted += again.size();
    }
  }
  if (!broken) FuzzCheck(accepted + reader.Buffered() == bytes.size(), "nothing is lost");
  return 0;
}
