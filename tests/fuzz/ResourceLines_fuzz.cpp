// The line reader of embedded resources over arbitrary bytes, through a resource table
// installed in the application context. The lines must be the bytes between runs of CR
// and LF, none empty, none lost, the same again after a rewind.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppContext.h"
#include "core/ResourceFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

std::vector<std::string> ReadAllLines(TResourceFile& file) {
  std::vector<std::string> lines;
  std::string line = "\n";  // a line never holds a line end, so this shows it untouched
  for (;;) {
    const int length = file.ReadLine(line);
    if (length == 0) break;
    FuzzCheck(length > 0 && static_cast<std::size_t>(length) == line.size(), "ReadLine length differs from the line");
    lines.push_back(line);
  }
  FuzzCheck(line == (lines.empty() ? "\n" : lines.back()), "the end of the resource changed the line");
  FuzzCheck(file.ReadLine(line) == 0, "reading past the end gave a line");
  return lines;
}

// The expected split, written independently: every maximal run of bytes that are not CR
// or LF.
std::vector<std::string> ExpectedLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : bytes) {
    if (c == '\r' || c == '\n') {
      if (!current.empty()) lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Exactly the input's bytes, so a read past their end is caught.
  const std::vector<std::uint8_t> bytes(data, data + size);
  const TResourceEntry entries[] = {{"OTHER", nullptr, 0}, {"Fixture", bytes.data(), bytes.size()}};
  TResourceTable table(entries, 2);
  TAppContext::Instance().Attach(&table);

  TResourceFile file("FIXTURE");
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  FuzzCheck(file.Size() == size && file.Bytes() == text, "resource bytes differ");
  const std::vector<std::string> lines = ReadAllLines(file);
  FuzzCheck(lines == ExpectedLines(text), "lines differ from the bytes between line ends");
  file.Rewind();
  FuzzCheck(ReadAllLines(file) == lines, "lines differ after a rewind");

  TAppContext::Instance().Reset();
  return 0;
}
