// Fixture files chosen anywhere reach the "FixtureSim" folder by copy, under their own
// name, once the caller took what it read; the chosen file itself is never deleted or
// changed, whatever spelling names it, and a refused file writes nothing.

#include "core/FixtureImport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class FixtureImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot(Dir.Path("data"));
    fs::create_directories(Dir.Root / "elsewhere");
  }
  void TearDown() override {
    TAppContext::Instance().Reset();
    ResetDataRoot();
  }
  std::string Fixture(const std::string& name) const { return GetFixtureSimFolder(false) + name; }
  // Imports, taking every file, and keeps what the take was shown.
  std::string Import(const std::string& path) {
    return ImportFixtureFile(path, [this](const TFixtureFile& file) { Taken.push_back(file); });
  }
  std::vector<TFixtureFile> Taken;
  std::string Elsewhere(const std::string& name) const { return Dir.Path("elsewhere/" + name); }
  // Any write fails: a copy that is attempted shows.
  static void FailEveryWrite() {
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = [](TFileStep step, const std::string&) {
      return step == TFileStep::Write || step == TFileStep::Rename ? ENOSPC : 0;
    };
    TAppContext::Instance().Install(std::move(faults));
  }

  TTempDir Dir;
};

TEST_F(FixtureImportTest, AFileElsewhereIsCopiedOverTheSameNamedOne) {
  fs::create_directories(GetFixtureSimFolder(true));
  WriteBytes(Fixture("cable.s2p"), "old network\r\n");
  const std::string cases[] = {"cable.s2p", "Кабель 2.s2p", "noext"};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    WriteBytes(Elsewhere(name), "network of " + name);
    EXPECT_EQ(Import(Elsewhere(name)), name);
    ASSERT_FALSE(Taken.empty());
    EXPECT_EQ(Taken.back().Bytes, "network of " + name);
    EXPECT_EQ(Taken.back().ReplacesOther, name == "cable.s2p");
    // Without an extension the fixture folder's copy gets ".s2p", as the loaders look it up.
    EXPECT_EQ(ReadBytes(MakeS2PPath(name, false)), "network of " + name);
    EXPECT_EQ(ReadBytes(Elsewhere(name)), "network of " + name);
  }
  EXPECT_TRUE(fs::exists(Fixture("noext.s2p")));
}

TEST_F(FixtureImportTest, TheFixtureFolderIsMadeWhenMissing) {
  WriteBytes(Elsewhere("a.s2p"), "a");
  ASSERT_FALSE(fs::exists(GetFixtureSimFolder(false)));
  EXPECT_EQ(Import(Elsewhere("a.s2p")), "a.s2p");
  EXPECT_EQ(ReadBytes(Fixture("a.s2p")), "a");
}

TEST_F(FixtureImportTest, TheFixtureFileItselfUnderAnySpellingIsNeitherCopiedNorTouched) {
  fs::create_directories(GetFixtureSimFolder(true));
  WriteBytes(Fixture("dut.s2p"), "the one network\r\n");
  fs::create_symlink(Fixture("dut.s2p"), Elsewhere("dut.s2p"));
  fs::create_directories(Dir.Root / "hard");
  fs::create_hard_link(Fixture("dut.s2p"), Dir.Path("hard/dut.s2p"));
  fs::create_directory_symlink(GetFixtureSimFolder(false), Dir.Root / "folderlink");
  const std::string spellings[] = {
      Fixture("dut.s2p"),
      Elsewhere("dut.s2p"),                                // a symbolic link to it
      Dir.Path("hard/dut.s2p"),                            // a hard link
      GetFixtureSimFolder(false) + "../FixtureSim/dut.s2p",  // ".." in the path
      GetFixtureSimFolder(false) + "./dut.s2p",
      Dir.Path("folderlink/dut.s2p"),                      // a link to the folder
  };
  FailEveryWrite();
  for (const std::string& path : spellings) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Import(path), "dut.s2p");
    EXPECT_EQ(ReadBytes(Fixture("dut.s2p")), "the one network\r\n");
    EXPECT_EQ(Taken.back().Bytes, "the one network\r\n");
    EXPECT_FALSE(Taken.back().ReplacesOther);
  }
  EXPECT_FALSE(fs::is_symlink(Fixture("dut.s2p")));
  EXPECT_EQ(fs::hard_link_count(Fixture("dut.s2p")), 2u);
}

TEST_F(FixtureImportTest, AFailingCopyIsReportedAndKeepsTheOldFile) {
  fs::create_directories(GetFixtureSimFolder(true));
  WriteBytes(Fixture("cable.s2p"), "old network\r\n");
  WriteBytes(Elsewhere("cable.s2p"), "new network\r\n");
  FailEveryWrite();
  EXPECT_THROW(Import(Elsewhere("cable.s2p")), EFileError);
  EXPECT_EQ(ReadBytes(Fixture("cable.s2p")), "old network\r\n");
  EXPECT_EQ(ReadBytes(Elsewhere("cable.s2p")), "new network\r\n");
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(GetFixtureSimFolder(false))) {
    entries.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"cable.s2p"}) << "no temporary file is left";
}

TEST_F(FixtureImportTest, NoFileToReadFailsWithNothingChanged) {
  fs::create_directories(GetFixtureSimFolder(true));
  WriteBytes(Fixture("net.s2p"), "kept");
  fs::create_directories(Dir.Root / "elsewhere" / "net.s2p");
  const std::string cases[] = {Elsewhere("net.s2p"), Elsewhere("missing.s2p"), Elsewhere(""), Dir.Path("elsewhere/..")};
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    try {
      Import(path);
      ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(Fixture("net.s2p")), "kept");
    EXPECT_FALSE(fs::exists(Fixture("missing.s2p")));
  }
  // A file that cannot be read.
  WriteBytes(Elsewhere("net.bin"), "unreadable");
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Read ? EACCES : 0; };
  TAppContext::Instance().Install(std::move(faults));
  EXPECT_THROW(Import(Elsewhere("net.bin")), EFileError);
  EXPECT_TRUE(Taken.empty()) << "nothing read, nothing to take";
  EXPECT_FALSE(fs::exists(Fixture("net.bin")));
  EXPECT_EQ(ReadBytes(Elsewhere("net.bin")), "unreadable");
}

// The caller refuses what it read (no network in it): nothing is written anywhere, the
// folder not even made, and the file of that name there stays byte for byte. A file whose
// bytes are there already is taken without a write.
TEST_F(FixtureImportTest, ARefusedFileWritesNothingAndTheSameBytesAreNotWritten) {
  const auto refuse = [](const TFixtureFile&) { throw EFileRefused("no network", "", 0); };
  WriteBytes(Elsewhere("thru.s2p"), "not a network");
  EXPECT_THROW(ImportFixtureFile(Elsewhere("thru.s2p"), refuse), EFileRefused);
  EXPECT_FALSE(fs::exists(GetFixtureSimFolder(false)));

  fs::create_directories(GetFixtureSimFolder(true));
  const std::string good = "# GHz S RI R 50\r\n1 0 0 1 0 1 0 0 0\r\n2 0 0 1 0 1 0 0 0\r\n";
  WriteBytes(Fixture("thru.s2p"), good);
  EXPECT_THROW(ImportFixtureFile(Elsewhere("thru.s2p"), refuse), EFileRefused);
  EXPECT_EQ(ReadBytes(Fixture("thru.s2p")), good);
  EXPECT_EQ(std::distance(fs::directory_iterator(GetFixtureSimFolder(false)), fs::directory_iterator()), 1);

  WriteBytes(Elsewhere("thru.s2p"), good);
  FailEveryWrite();
  EXPECT_EQ(Import(Elsewhere("thru.s2p")), "thru.s2p");
  EXPECT_FALSE(Taken.back().ReplacesOther);
  EXPECT_EQ(Taken.back().Target, Fixture("thru.s2p"));
}

}  // namespace
