// The ini store against real files: code pages, round trips, hostile content, saving.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/AppContext.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/TextCodec.h"
#include "tests/support/TempDir.h"

namespace {

// "Квезо" in UTF-8 and in code page 1251.
const std::string KvezoUtf8 = "\xD0\x9A\xD0\xB2\xD0\xB5\xD0\xB7\xD0\xBE";
const std::string Kvezo1251 = "\xCA\xE2\xE5\xE7\xEE";

// Saves under the name the store holds now, so after a Rename this gives the new file's bytes.
std::string Saved(TFastIni& ini) {
  ini.UpdateFile();
  return ReadBytes(ini.FileName());
}

TEST(FastIniFile, SavesCodePage1251WithCrLf) {
  TTempDir dir;
  TFastIni ini(dir.Path("Setup.dat"));
  ini.WriteString("Hardware", "Name", KvezoUtf8);
  ini.WriteString("Hardware", "Note", "\xCE\xA9 = 5");  // Ω is not in the code page
  // CR and LF each turn into one blank, so the value stays on one line and has two blanks between
  // its words.
  ini.WriteString("Hardware", "Title", "two\r\nlines");
  ini.WriteFloat("Power Meter Setup", "Offset", -0.25);
  EXPECT_EQ(Saved(ini), "[Hardware]\r\nName=" + Kvezo1251 + "\r\nNote=? = 5\r\nTitle=two  lines\r\n\r\n" +
                            "[Power Meter Setup]\r\nOffset=-0.25\r\n\r\n");

  TFastIni back(dir.Path("Setup.dat"));
  EXPECT_EQ(back.ReadString("Hardware", "Name", ""), KvezoUtf8);
  EXPECT_EQ(back.ReadString("Hardware", "Note", ""), "? = 5");
  EXPECT_EQ(back.ReadString("Hardware", "Title", ""), "two  lines");
  EXPECT_EQ(back.ReadFloat("Power Meter Setup", "Offset", 0), -0.25);
}

TEST(FastIniFile, CodePageAndUtf8FilesReadAlike) {
  const std::string body = "[Канал]\r\nИмя=Квезо «716»\r\nЕд=мкм ±1°\r\n";
  const std::string variants[] = {Utf8ToCp1251(body), body, "\xEF\xBB\xBF" + body};
  // Guards the table: if both encodings gave the same bytes, the loop would load one file twice
  // and prove nothing about telling them apart.
  ASSERT_NE(variants[0], variants[1]);
  TTempDir dir;
  for (const std::string& bytes : variants) {
    WriteBytes(dir.Path("f.ini"), bytes);
    TFastIni ini(dir.Path("f.ini"));
    EXPECT_EQ(ini.ReadString("Канал", "Имя", "-"), "Квезо «716»");
    EXPECT_EQ(ini.ReadString("Канал", "Ед", "-"), "мкм ±1°");
    EXPECT_EQ(Saved(ini), variants[0] + "\r\n");
  }
}

TEST(FastIniFile, UndecodableBytesStillLoad) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Expected;  // value of [S] k
  };
  // An unmarked file that is not valid UTF-8 is read whole as code page 1251: 0xFF spoils the
  // second case, so D0 9A FF becomes three letters. With the mark the text stays UTF-8, and C0 and
  // 80 each become U+FFFD. The NUL case passes its lengths, 10 and 3, because a plain literal
  // would end at the NUL.
  const TCase cases[] = {
      {"the code page's undefined byte", "[S]\nk=a\x98z\n", "a\xEF\xBF\xBDz"},
      {"invalid UTF-8 reads as the code page", "[S]\nk=\xD0\x9A\xFF\n", "\xD0\xA0\xD1\x99\xD1\x8F"},
      {"malformed bytes after a byte-order mark", "\xEF\xBB\xBF[S]\nk=\xC0\x80!\n", "\xEF\xBF\xBD\xEF\xBF\xBD!"},
      {"a NUL inside a value", std::string("[S]\nk=a\0b\n", 10), std::string("a\0b", 3)},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(dir.Path("f.ini"), c.Bytes);
    TFastIni ini(dir.Path("f.ini"));
    EXPECT_EQ(ini.ReadString("S", "k", "-"), c.Expected);
  }
}

TEST(FastIniFile, HostileFilesLoadWithoutHarm) {
  TTempDir dir;
  const std::string path = dir.Path("f.ini");
  // The unclosed header of a mebibyte is a raw line of S and opens no section. "[]" opens one with
  // the empty name, whose lines "=" and "=v" both have the empty key, so the later wins. The last
  // line has no break.
  std::string huge = "[S]\nbig=" + std::string(3 << 20, 'x') + "\n[" + std::string(1 << 20, 'y') + "\n[]\n=\n=v\n[T]\nk=1";
  WriteBytes(path, huge);
  TFastIni ini(path);
  EXPECT_EQ(ini.ReadString("S", "big", "").size(), std::size_t{3} << 20);
  EXPECT_EQ(ini.ReadString("", "", "-"), "v");
  EXPECT_EQ(ini.ReadInteger("T", "k", 0), 1);
  TStrings sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections, (TStrings{"S", "", "T"}));
}

// Save, load and save again give the same bytes, whatever the process locale.
TEST(FastIniFile, SaveLoadSaveIsByteIdentical) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the text behind the returned pointer.
  const std::string saved = previous ? previous : "C";
  for (const char* locale : {"C", "ru_RU.UTF-8"}) {
    SCOPED_TRACE(locale);
    ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
    // The second locale must really use a decimal comma, or its round would only repeat the first
    // one.
    if (std::strcmp(locale, "C") != 0) {
      ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    TTempDir dir;
    {
      TFastIni ini(dir.Path("a.sta"));
      ini.WriteFloat("Channel0", "Start", 300e3);
      ini.WriteFloat("Channel0", "Stop", 8.5e9);
      ini.WriteFloat("Channel0", "Power", -12.75);
      ini.WriteFloat("Channel0", "Tiny", 2.5e-13);
      WriteComplexIfNotZero(&ini, "Channel0", "Gamma", TComplex(0.5, -0.25));
      ini.WriteString("Channel0", "Title", KvezoUtf8 + " \xE2\x84\x96 1");
      ini.WriteRawString("Table", "1.5 2.5 3.5");
      ini.WriteInteger("Table", "Count", -3);
      ini.UpdateFile();
    }
    const std::string first = ReadBytes(dir.Path("a.sta"));
    EXPECT_NE(first.find("Power=-12.75\r\n"), std::string::npos);
    TFastIni reloaded(dir.Path("a.sta"));
    EXPECT_EQ(reloaded.ReadFloat("Channel0", "Power", 0), -12.75);
    // False keeps the loaded lines and changes just the name, so the next save writes the content
    // of a.sta to b.sta.
    reloaded.Rename(dir.Path("b.sta"), false);
    EXPECT_EQ(Saved(reloaded), first);
  }
  std::setlocale(LC_ALL, saved.c_str());
}

// Random damage to a real file goes through load, reads and save without harm, and one
// save later the file is a fixed point.
TEST(FastIniFile, MutatedFilesSurviveLoadReadSave) {
  const std::string base = Utf8ToCp1251(
      "[Hardware]\r\nModel=716\r\nName=Квезо\r\n[Channel0]\r\nStart=300000\r\nGamma=5.00000000E-01 "
      "-2.50000000E-01\r\nTitle=Антенна\r\n1 2 3\r\n; note\r\n[Segments]\r\nCount=2\r\n");
  std::mt19937 random(20240517);
  TTempDir dir;
  const std::string path = dir.Path("m.ini");
  for (int round = 0; round < 300; ++round) {
    std::string bytes = base;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size, so an insertion can append; the other two edits skip that
      // position, where there is no byte to change or erase.
      const std::size_t at = random() % (bytes.size() + 1);
      switch (random() % 3) {
        case 0: if (at < bytes.size()) bytes[at] = static_cast<char>(random()); break;
        case 1: bytes.insert(at, 1, static_cast<char>(random())); break;
        default: if (at < bytes.size()) bytes.erase(at, 1 + random() % 4); break;
      }
    }
    WriteBytes(path, bytes);
    TFastIni ini(path);
    TStrings sections, values;
    ini.ReadSections(sections);
    for (const std::string& section : sections) {
      EXPECT_TRUE(IsValidUtf8(section));
      ini.ReadSectionValues(section, values);
      for (const std::string& line : values) EXPECT_TRUE(IsValidUtf8(line));
      (void)ini.ReadInteger(section, "Model", 0);
      (void)ini.ReadFloat(section, "Start", 0);
      (void)ReadComplex(&ini, section, "Gamma");
    }
    ini.UpdateFile();
    // The first save may change breaks, blanks and encoding, so the second save is compared with
    // it and not with the damaged input. A file left without a section header is not rewritten at
    // all, which passes too.
    const std::string once = ReadBytes(path);
    TFastIni again(path);
    again.UpdateFile();
    EXPECT_EQ(ReadBytes(path), once) << "round " << round;
  }
}

TEST(FastIniFile, WhatTouchesTheFile) {
  struct TCase {
    const char* Name;
    const char* Initial;
    TIniOpen Mode;
    bool Write;
    const char* Expected;  // the file afterwards; null when it is gone
  };
  const TCase cases[] = {
      {"normal open of a file without sections: untouched", "; only a note\nk=1\n", TIniOpen::Load, false,
       "; only a note\nk=1\n"},
      {"normal open, nothing written: rewritten alike", "[Old]\nk=1\n", TIniOpen::Load, false,
       "[Old]\r\nk=1\r\n\r\n"},
      {"normal open, written: old and new lines", "[Old]\nk=1\n", TIniOpen::Load, true,
       "[Old]\r\nk=1\r\n\r\n[New]\r\nk=2\r\n\r\n"},
      {"replacement, nothing written: deleted", "[Old]\nk=1\n", TIniOpen::Replace, false, nullptr},
      {"replacement, written: only the new lines", "[Old]\nk=1\n", TIniOpen::Replace, true,
       "[New]\r\nk=2\r\n\r\n"},
      {"replacement even empty, nothing written: an empty file", "[Old]\nk=1\n", TIniOpen::ReplaceEvenEmpty, false,
       ""},
      {"replacement even empty, written: only the new lines", "[Old]\nk=1\n", TIniOpen::ReplaceEvenEmpty, true,
       "[New]\r\nk=2\r\n\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    const std::string path = dir.Path("seg.seg");
    WriteBytes(path, c.Initial);
    TFastIni ini(path, c.Mode);
    EXPECT_EQ(ini.SectionExists("Old"), c.Mode == TIniOpen::Load && c.Initial[0] == '[');
    if (c.Write) ini.WriteInteger("New", "k", 2);
    ini.UpdateFile();
    // Null and "" differ: with nothing written, Replace deletes the file and ReplaceEvenEmpty
    // leaves one of zero bytes.
    if (c.Expected) {
      EXPECT_EQ(ReadBytes(path), c.Expected);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }

  // Stores for a missing file, for no file and for a directory: none may throw or leave an entry
  // behind, not even the last, which has a line to save but no name to save it under.
  TTempDir dir;
  TFastIni missing(dir.Path("none.ini"));
  missing.UpdateFile();
  TFastIni replaceMissing(dir.Path("none.ini"), TIniOpen::Replace);
  replaceMissing.UpdateFile();
  TFastIni memoryEvenEmpty("", TIniOpen::ReplaceEvenEmpty);
  memoryEvenEmpty.UpdateFile();
  TFastIni folder(dir.Root.string());
  EXPECT_FALSE(folder.SectionExists(""));
  TFastIni memory("");
  memory.WriteString("S", "k", "v");
  memory.UpdateFile();
  EXPECT_TRUE(dir.Entries().empty());

  WriteBytes(dir.Path("other.ini"), "[Other]\nx=5\n");
  // True drops the lines in memory and loads the named file instead; a missing file, as below,
  // leaves the store empty.
  memory.Rename(dir.Path("other.ini"), true);
  EXPECT_FALSE(memory.SectionExists("S"));
  EXPECT_EQ(memory.ReadInteger("Other", "x", 0), 5);
  memory.Rename(dir.Path("none.ini"), true);
  EXPECT_FALSE(memory.SectionExists("Other"));
}

TEST(FastIniFile, FileErrorsLeaveStoreAndFileAsTheyWere) {
  TTempDir dir;
  const std::string path = dir.Path("Setup.dat");
  WriteBytes(path, "[S]\r\nk=1\r\n\r\n");
  auto faults = std::make_unique<TFileFaults>();
  TFileStep failing = TFileStep::Read;
  // The lambda holds a reference, so a later assignment to failing moves the fault to another step
  // without a new Install. A nonzero result is the error that step reports; 0 lets it run.
  faults->Inject = [&failing](TFileStep step, const std::string&) { return step == failing ? EIO : 0; };
  TAppContext::Instance().Install(std::move(faults));

  EXPECT_THROW(TFastIni unreadable(path), EFileError);

  failing = TFileStep::Remove;  // reading works again
  TFastIni ini(path);
  ini.WriteString("S", "k", "2");
  // With the rename failing, the old file must keep its bytes, the store its unsaved "2", and the
  // directory must show no leftover of the attempt.
  failing = TFileStep::Rename;
  EXPECT_THROW(ini.UpdateFile(), EFileError);
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=1\r\n\r\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Setup.dat"});

  // Opened for replacement with nothing written, so its save has to delete the file; the failing
  // removal must leave it whole.
  TFastIni replacing(path, TIniOpen::Replace);
  failing = TFileStep::Remove;
  EXPECT_THROW(replacing.UpdateFile(), EFileError);
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=1\r\n\r\n");

  // The old lines may not be given up before the new file is open: after this failure the store
  // still answers "2".
  failing = TFileStep::Open;
  EXPECT_THROW(ini.Rename(path, true), EFileError);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "2");
}

}  // namespace
