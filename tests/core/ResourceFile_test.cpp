/*
 * Checks that named resources come back from the table installed in the application context byte
 * for byte, as lines or as a saved file. A test that needs data installs its table first, because
 * TResourceFile is given only a name and finds the bytes through that shared context. A name
 * without an entry is no error: it reads as empty.
 */
#include "core/ResourceFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestCoreResources.h"
#include "core/AppContext.h"
#include "core/FileIO.h"
#include "tests/support/TempDir.h"

namespace {

// Installs a table over the given name/content pairs; the texts must outlive the test.
void InstallTable(std::vector<TResourceEntry>& entries) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(entries.data(), entries.size()));
}

// The entry borrows the string's memory, so a temporary passed here would leave a dangling
// pointer.
TResourceEntry Entry(const char* name, const std::string& bytes) {
  return {name, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

TEST(Resources, EmbeddedBytesMatchTheirFiles) {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(TestCoreResources()));
  // Names match without regard to case, but the file extension is not part of them: AllBytes.bin
  // below finds nothing.
  const std::pair<const char*, const char*> cases[] = {{"AllBytes", "AllBytes.bin"}, {"allbytes", "AllBytes.bin"},
                                                       {"EMPTY", "Empty.bin"}};
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    const std::string expected = ReadBytes(std::string(KVEZO_CORE_TEST_DATA) + "/" + file);
    TResourceFile resource(name);
    EXPECT_EQ(resource.Size(), expected.size());
    EXPECT_EQ(resource.Bytes(), expected);
  }
  EXPECT_EQ(TResourceFile("AllBytes").Size(), 256u);
  EXPECT_EQ(TResourceFile("AllBytes.bin").Size(), 0u);
}

TEST(Resources, LinesSplitAtAnyRunOfLineEnds) {
  // A run of CR and LF in any mix is one separator, so blank lines never come back.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\n\n\rb", {"a", "b"}},
      {"\r\n\nfirst\nlast", {"first", "last"}},
      {":10000000\n:00000001FF", {":10000000", ":00000001FF"}},
      {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
      {"\r\n\r\n", {}},
      {"", {}},
  };
  for (const auto& [content, expected] : cases) {
    SCOPED_TRACE(::testing::PrintToString(content));
    std::vector<TResourceEntry> entries{Entry("TEXT", content)};
    InstallTable(entries);
    TResourceFile resource("text");
    std::vector<std::string> lines;
    std::string line = "unchanged";
    // ReadLine returns the line's length and 0 at the end, which is unambiguous only because empty
    // lines are skipped.
    for (int n; (n = resource.ReadLine(line)) > 0;) {
      EXPECT_EQ(static_cast<std::size_t>(n), line.size());
      lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    // The call that returned 0 left the argument alone, so it still holds the last line read.
    EXPECT_EQ(line, expected.empty() ? "unchanged" : expected.back());
    EXPECT_EQ(resource.ReadLine(line), 0);
    resource.Rewind();
    if (!expected.empty()) {
      EXPECT_GT(resource.ReadLine(line), 0);
      EXPECT_EQ(line, expected.front());
    }
    TAppContext::Instance().Reset();
  }
}

TEST(Resources, SaveToFile) {
  // The explicit length 11 keeps the leading NUL from ending the text at once.
  const std::string font("\x00\x01\r\nDejaVu\xFF", 11);
  const std::string empty;
  std::vector<TResourceEntry> entries{Entry("Font", font), Entry("Blank", empty)};
  InstallTable(entries);
  TTempDir dir;
  const std::string path = dir.Path("font.ttf");

  TResourceFile("FONT").SaveToFile(path);
  EXPECT_EQ(ReadBytes(path), font);
  // With nothing to write, the target is removed instead of being left as an empty file.
  TResourceFile("Blank").SaveToFile(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  WriteBytes(path, "old");
  TResourceFile("NoSuchResource").SaveToFile(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  TResourceFile("NoSuchResource").SaveToFile(path);  // nothing to delete is fine

  EXPECT_THROW(TResourceFile("Font").SaveToFile(dir.Path("missing/font.ttf")), EFileError);
  std::filesystem::create_directory(dir.Root / "folder");
  // Blank only has to delete its target, and a folder at that path makes that fail.
  EXPECT_THROW(TResourceFile("Blank").SaveToFile(dir.Path("folder")), EFileError);
}

TEST(Resources, NoTableMeansEveryResourceIsMissing) {
  std::string line = "kept";
  TResourceFile resource("EMULATION");
  EXPECT_EQ(resource.Size(), 0u);
  EXPECT_EQ(resource.ReadLine(line), 0);
  EXPECT_EQ(line, "kept");
}

}  // namespace
