// What the store writes after loading files of every shape, against the CRC-32 of what an
// earlier build wrote for the same files: code page 1251, UTF-8 with and without its mark,
// malformed bytes, every kind of line break, blanks around "=", comments, raw lines,
// repeated sections and keys, and randomly damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core/Crc32.h"
#include "core/FastIni.h"
#include "core/TextCodec.h"
#include "tests/support/TempDir.h"

namespace {

std::string LoadedAndSaved(TTempDir& dir, const std::string& bytes) {
  const std::string in = dir.Path("in.ini");
  WriteBytes(in, bytes);
  TFastIni ini(in);
  ini.Rename(dir.Path("out.ini"), false);
  ini.UpdateFile();
  return ReadBytes(dir.Path("out.ini"));
}

std::uint32_t Crc(const std::string& bytes) { return Crc32Update(0, bytes.data(), bytes.size()); }

const std::string Messy =
    "lost=before any section\r\n"
    "[Hardware]\r\n"
    "  Model = 716  \r\n"
    "Name=\xD0\x9A\xD0\xB2\xD0\xB5\xD0\xB7\xD0\xBE\n"
    "; a comment\r"
    "\t\r\n"
    "1.5 2.5 3.5\r\n"
    "#kept=1\r\n"
    "[ Channel0 ]\n"
    "Start=300000\n"
    "Start=400000\n"
    "=no name\n"
    "empty=\n"
    "[Hardware]\r\n"
    "Model=928\r\n"
    "[]\r\n"
    "x=1";

TEST(FastIniBytes, FilesOfEveryShapeSaveAsBefore) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::uint32_t Crc;
  };
  const TCase cases[] = {
      {"UTF-8", Messy, 0xD42DFBF0u},
      {"code page 1251", Utf8ToCp1251(Messy), 0xD42DFBF0u},
      {"UTF-8 with its mark and malformed bytes", "\xEF\xBB\xBF" + Messy + "\r\nbad=\xC0\x80\xD0\r\n", 0x22A757FCu},
      {"code page 1251 with its undefined byte", Utf8ToCp1251(Messy) + "\r\nodd=\x98\xFF\r\n", 0x721F3675u},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string saved = LoadedAndSaved(dir, c.Bytes);
    EXPECT_EQ(Crc(saved), c.Crc) << saved;
  }
}

// Random damage to a file: three hundred variants, their saved bytes in one CRC.
TEST(FastIniBytes, DamagedFilesSaveAsBefore) {
  const std::string base = Utf8ToCp1251(Messy);
  std::mt19937 random(20261215);
  TTempDir dir;
  std::uint32_t crc = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = base;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % (bytes.size() + 1);
      switch (random() % 3) {
        case 0: if (at < bytes.size()) bytes[at] = static_cast<char>(random()); break;
        case 1: bytes.insert(at, 1, static_cast<char>(random())); break;
        default: if (at < bytes.size()) bytes.erase(at, 1 + random() % 4); break;
      }
    }
    const std::string saved = LoadedAndSaved(dir, bytes);
    crc = Crc32Update(crc, saved.data(), saved.size());
  }
  EXPECT_EQ(crc, 0x979423B8u);
}

}  // namespace
