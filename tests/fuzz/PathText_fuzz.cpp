// Path text of automation calls on arbitrary bytes: whatever reads as a call is written
// back, and the text written must read again as a call that writes the same text (the
// written form is a fixed point: doubles that are whole numbers come back as I4 once).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "remote/PathText.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TPathCall call;
  std::string error;
  if (!ParsePathCall(text, call, error)) {
    FuzzCheck(!error.empty(), "a refused call says why");
    return 0;
  }
  const std::string written = FormatPathCall(call);
  TPathCall again;
  FuzzCheck(ParsePathCall(written, again, error), "the written call reads again");
  TPathCall third;
  const std::string rewritten = FormatPathCall(again);
  FuzzCheck(ParsePathCall(rewritten, third, error), "the rewritten call reads again");
  FuzzCheck(FormatPathCall(third) == rewritten, "the written form is stable");
  FuzzCheck(again.Steps.size() == call.Steps.size() && again.Kind == call.Kind &&
                again.Args.size() == call.Args.size(),
            "the call keeps its shape");
  return 0;
}
