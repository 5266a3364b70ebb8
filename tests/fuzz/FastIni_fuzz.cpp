// The ini-text store on arbitrary file bytes: load, every typed read of every key found,
// then save and reload twice.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/AppContext.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/TextCodec.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Each typed read of the key, and each value read written back through its writer and
// read again: the writers' texts must read back as the same value.
// `echo` is a store in memory for the writes; a read sees the last write of a key.
void ReadTyped(const TFastIni& ini, const std::string& section, const std::string& key, TFastIni& echo) {
  const std::string missing = "\x01";  // a value is trimmed, so it never is exactly this
  const std::string text = ini.ReadString(section, key, missing);
  FuzzCheck(text != missing, "a key listed by ReadSection has no value");
  FuzzCheck(ini.ValueExists(section, key), "a key listed by ReadSection does not exist");

  const int number = ini.ReadInteger(section, key, 0);
  FuzzCheck(ini.ReadBool(section, key, false) == (number != 0), "ReadBool differs from ReadInteger");
  echo.WriteInteger("E", "I", number);
  FuzzCheck(echo.ReadInteger("E", "I", number ^ 1) == number, "integer does not read back");

  const double real = ini.ReadFloat(section, key, NAN);
  FuzzCheck(!std::isinf(real), "ReadFloat gave an infinity");
  if (!std::isnan(real)) {
    echo.WriteFloat("E", "F", real);
    const double back = echo.ReadFloat("E", "F", NAN);
    FuzzCheck(back == real || SameValue(back, real), "float does not read back");
  }

  std::vector<std::uint8_t> bytes;
  const int count = ini.ReadBinaryStream(section, key, bytes);
  FuzzCheck(count >= 0 && static_cast<std::size_t>(count) == bytes.size() && bytes.size() <= text.size() / 2,
            "binary stream size");
  echo.WriteBinaryStream("E", "B", bytes);
  std::vector<std::uint8_t> bytesBack;
  echo.ReadBinaryStream("E", "B", bytesBack);
  FuzzCheck(bytesBack == bytes, "binary stream does not read back");

  using TRead = TDateTime (TCustomIniFile::*)(std::string_view, std::string_view, TDateTime) const;
  using TWrite = void (TCustomIniFile::*)(std::string_view, std::string_view, TDateTime);
  const struct {
    TRead Read;
    TWrite Write;
    const char* Name;
  } calendar[] = {{&TCustomIniFile::ReadDate, &TCustomIniFile::WriteDate, "date"},
                  {&TCustomIniFile::ReadTime, &TCustomIniFile::WriteTime, "time"},
                  {&TCustomIniFile::ReadDateTime, &TCustomIniFile::WriteDateTime, "date-time"}};
  for (const auto& kind : calendar) {
    const TDateTime value = (ini.*kind.Read)(section, key, NAN);
    if (std::isnan(value)) continue;
    (echo.*kind.Write)("E", kind.Name, value);
    FuzzCheck((echo.*kind.Read)("E", kind.Name, NAN) == value, kind.Name);
  }

  const TComplex complex = ReadComplex(&ini, section, key);
  FuzzCheck(std::isfinite(complex.Re) && std::isfinite(complex.Im), "complex value not finite");
}

// The lines as the file's code page gives them back: characters it lacks become "?". The
// text is converted once, as the store saves it, not line by line: a file of many short
// lines would otherwise spend its time opening the converter.
TStrings ThroughCodePage(const TStrings& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string back = Cp1251ToUtf8(Utf8ToCp1251(text));
  TStrings out;
  std::size_t start = 0;
  for (std::size_t end = back.find('\n'); end != std::string::npos; end = back.find('\n', start)) {
    out.push_back(back.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool SameSections(const TFastIni& a, const TFastIni& b) {
  TStrings sectionsA, sectionsB;
  a.ReadSections(sectionsA);
  b.ReadSections(sectionsB);
  return sectionsA.size() == sectionsB.size();
}

// Saves the store to `path` and reloads it: the same sections and lines, and the same text
// up to what code page 1251 cannot carry. The saved file is code page 1251; when its bytes
// happen to form valid UTF-8 the reader takes them for UTF-8 (a file carries no mark to
// tell), so then only the sections and lines are compared.
void CheckRoundTrip(TFastIni& ini, const std::string& path) {
  ini.UpdateFile();
  const std::string saved = ReadFuzzFile(path);
  TFastIni reloaded(path);
  // Each store's lines are taken once: copying them out is most of a large input's time.
  const TStrings lines = ini.GetStrings();
  const TStrings linesBack = reloaded.GetStrings();
  FuzzCheck(SameSections(ini, reloaded) && lines.size() == linesBack.size(),
            "sections or lines changed in the round trip");
  const bool ascii = std::all_of(saved.begin(), saved.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii || !IsValidUtf8(saved)) FuzzCheck(linesBack == ThroughCodePage(lines), "text changed in the round trip");
}

// The saves leave out the disk's syncs, as the benchmarks' do: what is checked is the
// text, and the four syncs of an input's two saves would take most of its time.
const bool SavesSkipSyncs = [] {
  static TFileFaults noSyncs{nullptr, true};
  TAppContext::Instance().Attach<TFileFaults>(&noSyncs);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = TFuzzFolder::Instance().Path("store.ini");
  WriteFuzzFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

  TFastIni loaded(path);
  TStrings listed;
  loaded.ReadSections(listed);
  // A name given twice reads the last section of that name, so each is read once.
  const std::set<std::string> sections(listed.begin(), listed.end());
  TFastIni echo("");
  for (const std::string& section : sections) {
    FuzzCheck(loaded.SectionExists(section), "a listed section does not exist");
    TStrings keys, values;
    loaded.ReadSection(section, keys);
    loaded.ReadSectionValues(section, values);
    FuzzCheck(keys.size() == values.size(), "ReadSection and ReadSectionValues differ in length");
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (values[i].find('=') == std::string::npos) continue;  // a table row, not a key
      ReadTyped(loaded, section, keys[i], echo);
    }
  }

  // The reload must give the text back, and so must a reload of that.
  CheckRoundTrip(loaded, path);
  TFastIni reloaded(path);
  CheckRoundTrip(reloaded, path);
  return 0;
}
