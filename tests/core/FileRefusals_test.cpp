// What readers refuse before they read: anything but a regular file (a fifo with no writer
// would hold the program, a device act on hardware) and a file over its reader's bound. Both
// are refused at the open, by every way a file is read, with the file error's cause named.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FixtureImport.h"
#include "core/Lang.h"
#include "core/RemoteFileName.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

namespace kvezo_file_refusals_test {

namespace fs = std::filesystem;

// One way the program reads a file, given the data root and the file's path in it.
struct TReader {
  const char* Name;
  std::function<void(const std::string& root, const std::string& path)> Read;
};

const std::vector<TReader>& Readers() {
  static const std::vector<TReader> readers = {
      {"operator read", [](const std::string&, const std::string& path) { ReadFileBytes(path); }},
      {"remote read", [](const std::string& root, const std::string& path) {
         TRemoteFileScope scope(root);
         ReadFileBytes(path);
       }},
      {"remote read by the component walk", [](const std::string& root, const std::string& path) {
         UseComponentWalkForRemoteNames(true);
         TRemoteFileScope scope(root);
         try {
           ReadFileBytes(path);
         } catch (...) {
           UseComponentWalkForRemoteNames(false);
           throw;
         }
         UseComponentWalkForRemoteNames(false);
       }},
      {"ini store", [](const std::string&, const std::string& path) { TFastIni ini(path); }},
      {"copy source",
       [](const std::string& root, const std::string& path) {
         CopyRemoteFile(root, path, root + "/copy.dat", MaxCopiedFileBytes);
       }},
      {"fixture import", [](const std::string&, const std::string& path) { ImportFixtureFile(path, nullptr); }},
  };
  return readers;
}

class FileRefusals : public ::testing::Test {
 protected:
  void SetUp() override {
    Root = Dir.Path("data");
    fs::create_directories(Root);
    SetDataRoot(Root);
    UseLanguage(true);
  }
  static void UseLanguage(bool english) {
    auto lang = std::make_unique<TLang>();
    lang->UsesEnglish = english ? 1 : 0;
    TAppContext::Instance().Install(std::move(lang));
  }
  void TearDown() override {
    TAppContext::Instance().Reset();
    ResetDataRoot();
  }
  TFileFaults& CountReads() {
    auto faults = std::make_unique<TFileFaults>();
    TFileFaults& held = *faults;
    TAppContext::Instance().Install(std::move(faults));
    return held;
  }

  TTempDir Dir;
  std::string Root;
};

// A fifo with no writer, a socket file and a device node: each reader returns at once with
// the refusal, and nothing is copied.
TEST_F(FileRefusals, ReadersRefuseWhatIsNoRegularFile) {
  std::vector<std::string> fifos;
  std::map<TSpecialFile, std::string> paths;
  std::string skipped;
  for (TSpecialFile kind : {TSpecialFile::Fifo, TSpecialFile::Socket, TSpecialFile::CharDevice}) {
    const std::string path = Root + "/" + SpecialFileName(kind) + ".s2p";
    std::string why;
    if (!MakeSpecialFile(kind, path, why)) {
      skipped += why + "; ";
      continue;
    }
    paths[kind] = path;
    if (kind == TSpecialFile::Fifo) fifos.push_back(path);
  }
  const TFifoUnjammer unjammer(fifos);
  TFileFaults& faults = CountReads();
  for (const auto& [kind, path] : paths) {
    for (const TReader& reader : Readers()) {
      SCOPED_TRACE(std::string(reader.Name) + " of a " + SpecialFileName(kind));
      try {
        reader.Read(Root, path);
        ADD_FAILURE() << "read";
      } catch (const EFileRefused& e) {
        EXPECT_EQ(e.Path, path);
        EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + path + "\": not a regular file");
      }
    }
  }
  EXPECT_EQ(faults.BytesRead, 0u);
  EXPECT_FALSE(fs::exists(Root + "/copy.dat"));
  // The operator may read the cause in Russian.
  UseLanguage(false);
  const std::string& fifo = paths.begin()->second;
  try {
    ReadFileBytes(fifo);
    ADD_FAILURE() << "read";
  } catch (const EFileRefused& e) {
    EXPECT_EQ(std::string(e.what()), "Не удалось прочитать файл \"" + fifo + "\": не обычный файл");
  }
  if (!skipped.empty()) GTEST_SKIP() << "not every kind was tried: " << skipped;
}

// A sparse file one byte over the bound is refused unread, naming both sizes; one of the
// bound's size is read whole; one that grows past the bound while it is read is refused.
TEST_F(FileRefusals, AFileOverItsBoundIsRefusedUnread) {
  constexpr std::uint64_t bound = 4096;
  const std::string path = Root + "/big.dat";
  struct Case {
    const char* Name;
    std::function<void(const std::string& path)> Read;
  };
  const Case cases[] = {
      {"read", [](const std::string& p) { ReadFileBytes(p, bound); }},
      {"remote read",
       [this](const std::string& p) {
         TRemoteFileScope scope(Root);
         ReadFileBytes(p, bound);
       }},
      {"ini store", [](const std::string& p) { TFastIni ini(p, TIniOpen::Load, bound); }},
      {"copy source", [this](const std::string& p) { CopyRemoteFile(Root, p, Root + "/copy.dat", bound); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, bound + 1), 0);
    ::close(fd);
    TFileFaults& faults = CountReads();
    try {
      c.Read(path);
      ADD_FAILURE() << "read";
    } catch (const EFileRefused& e) {
      EXPECT_EQ(e.ErrorCode, EFBIG);
      EXPECT_EQ(std::string(e.what()), "Cannot read file \"" + path +
                                           "\": the file holds 4097 bytes, more than the 4096 bytes this kind of "
                                           "file may hold");
    }
    EXPECT_EQ(faults.BytesRead, 0u);
    EXPECT_FALSE(fs::exists(Root + "/copy.dat"));

    // At the bound: read whole.
    fs::resize_file(path, bound);
    c.Read(path);
    EXPECT_EQ(faults.BytesRead, bound);
    fs::remove(Root + "/copy.dat");

    // Growing past the bound while read: the first read appends behind the reader's back.
    bool grown = false;
    faults.Inject = [&](TFileStep step, const std::string&) {
      if (step == TFileStep::Read && !grown) {
        grown = true;
        fs::resize_file(path, bound + 10);
      }
      return 0;
    };
    EXPECT_THROW(c.Read(path), EFileError);
    EXPECT_TRUE(grown);
    EXPECT_FALSE(fs::exists(Root + "/copy.dat"));
    EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"data"});
    TAppContext::Instance().Install(std::unique_ptr<TFileFaults>());
  }
}

// The set of folders swept keeps the most recent ones only: a folder pushed out is swept
// once more on its next save, a recent one is not.
TEST_F(FileRefusals, TheSweptFoldersAreBounded) {
  std::map<std::string, int> listed;
  TFileFaults& faults = CountReads();
  faults.SkipSync = true;
  faults.Inject = [&](TFileStep step, const std::string& path) {
    if (step == TFileStep::List) ++listed[path];
    return 0;
  };
  std::vector<std::string> folders;
  for (std::size_t i = 0; i <= MaxSweptFolders; ++i) {
    folders.push_back(Dir.Path("f" + std::to_string(i)));
    fs::create_directory(folders.back());
    SaveFileBytes(folders.back() + "/x", "1");
  }
  const std::string leftover = folders.front() + "/.kvezo-0123456789abcdef.tmp";
  WriteBytes(leftover, "half");
  SaveFileBytes(folders.back() + "/x", "2");
  SaveFileBytes(folders.front() + "/x", "2");
  EXPECT_EQ(listed[folders.back()], 1);
  EXPECT_EQ(listed[folders.front()], 2);
  EXPECT_FALSE(fs::exists(leftover));
}

}  // namespace kvezo_file_refusals_test
