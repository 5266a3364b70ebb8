#include "core/FileIO.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/AppContext.h"
#include "tests/support/TempDir.h"

namespace {

// Makes one step fail with the given reason.
void FailStep(TFileStep failing, int error) {
  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [failing, error](TFileStep step, const std::string&) { return step == failing ? error : 0; };
  TAppContext::Instance().Install(std::move(faults));
}

TEST(SafeSave, ReplacesTheFileWithExactlyTheNewBytes) {
  TTempDir dir;
  const std::string path = dir.Path("Setup.dat");
  const std::string cases[] = {std::string("first\r\n"), std::string("\0\xFF second, longer", 18), std::string()};
  for (const std::string& bytes : cases) {
    SaveFileBytes(path, bytes);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Setup.dat"});
  }
}

TEST(SafeSave, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporary) {
  const std::pair<TFileStep, int> faults[] = {
      {TFileStep::Open, EACCES}, {TFileStep::Write, ENOSPC}, {TFileStep::Flush, EIO}, {TFileStep::Rename, EXDEV}};
  for (const auto& [step, error] : faults) {
    SCOPED_TRACE(static_cast<int>(step));
    TTempDir dir;
    const std::string path = dir.Path("State.sta");
    WriteBytes(path, "old content\r\n");
    FailStep(step, error);
    try {
      SaveFileBytes(path, "new content that never lands\r\n");
      ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
      EXPECT_EQ(e.Path, path);
      EXPECT_EQ(e.ErrorCode, error);
      const std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos);
      EXPECT_NE(message.find(std::strerror(error)), std::string::npos) << message;
    }
    TAppContext::Instance().Reset();
    EXPECT_EQ(ReadBytes(path), "old content\r\n");
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"State.sta"});
  }
}

TEST(SafeSave, WritesThroughASymbolicLinkAndKeepsPermissions) {
  TTempDir dir;
  std::filesystem::create_directory(dir.Root / "real");
  const std::string target = dir.Path("real/kit.ckt");
  WriteBytes(target, "old");
  chmod(target.c_str(), 0640);
  std::filesystem::create_symlink("real/kit.ckt", dir.Root / "link.ckt");

  SaveFileBytes(dir.Path("link.ckt"), "new");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Root / "link.ckt"));
  EXPECT_EQ(ReadBytes(target), "new");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A dangling link gets its destination created.
  std::filesystem::create_symlink("real/new.ckt", dir.Root / "dangling.ckt");
  SaveFileBytes(dir.Path("dangling.ckt"), "made");
  EXPECT_EQ(ReadBytes(dir.Path("real/new.ckt")), "made");
}

TEST(SafeSave, ErrorsOfTheSystemItself) {
  TTempDir dir;
  // A missing folder and a folder in place of the file are real failures, not injected.
  EXPECT_THROW(SaveFileBytes(dir.Path("missing/file.dat"), "x"), EFileError);
  std::filesystem::create_directory(dir.Root / "folder");
  EXPECT_THROW(SaveFileBytes(dir.Path("folder"), "x"), EFileError);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"folder"});
}

TEST(FileRead, MissingFoldersAndFailures) {
  TTempDir dir;
  WriteBytes(dir.Path("a.dat"), std::string("x\0y", 3));
  EXPECT_EQ(ReadFileBytes(dir.Path("a.dat")), std::string("x\0y", 3));
  EXPECT_FALSE(ReadFileBytes(dir.Path("none.dat")));
  EXPECT_FALSE(ReadFileBytes(dir.Root.string()));
  EXPECT_FALSE(ReadFileBytes(dir.Path("a.dat/below")));

  for (TFileStep step : {TFileStep::Open, TFileStep::Read}) {
    FailStep(step, EACCES);
    EXPECT_THROW(ReadFileBytes(dir.Path("a.dat")), EFileError);
    TAppContext::Instance().Reset();
  }
}

TEST(FileDelete, MissingIsFineAFailureThrows) {
  TTempDir dir;
  WriteBytes(dir.Path("a.dat"), "x");
  DeleteFileIfExists(dir.Path("a.dat"));
  DeleteFileIfExists(dir.Path("a.dat"));
  EXPECT_TRUE(dir.Entries().empty());

  WriteBytes(dir.Path("b.dat"), "x");
  FailStep(TFileStep::Remove, EPERM);
  EXPECT_THROW(DeleteFileIfExists(dir.Path("b.dat")), EFileError);
  EXPECT_EQ(ReadBytes(dir.Path("b.dat")), "x");
}

}  // namespace
