#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "platform/OperatorNotifier.h"
#include "platform/StartupFiles.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// A refused file is moved aside under a name nothing holds, whether or not the file system
// gives hard links: FAT and SMB have none, and protected hard links refuse one to a file of
// another owner. Each fault below is what link() says there; a rename that cannot be told
// to replace nothing (EINVAL) takes the next free name by a look first. Where neither a
// link nor a rename can be made, the file stays refused where it is and the write that was
// to follow does not happen.
TEST(StartupFiles, ARefusedFileIsKeptAsideWithOrWithoutHardLinks) {
  TTempDir dir;
  TRecordingNotifier notifier;
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);
  const std::string path = dir.Path("Setup.dat");
  const std::string cut = "[Hardware]\r\nModelIndex=3";
  const struct {
    const char* Name;
    int LinkFault;    // what link() says, 0 for a link made
    int RenameFault;  // what the rename that replaces nothing says, 0 for a rename made
    bool Moved;
  } cases[] = {
      {"hard links", 0, 0, true},
      {"FAT: no hard links", EPERM, 0, true},
      {"SMB: no hard links", EOPNOTSUPP, 0, true},
      {"no rename that replaces nothing either", EPERM, EINVAL, true},
      {"a read-only folder", EROFS, EROFS, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(dir.Root);
    fs::create_directories(dir.Root);
    // One refused at an earlier start and kept already, and the one refused now.
    WriteBytes(path + ".refused", "earlier");
    WriteBytes(path, cut);
    ForgetRefusedStartupFiles();
    notifier.OpenNotices.clear();
    EXPECT_EQ(ReadStartupFile(path, MaxSettingsFileBytes), nullptr);
    ASSERT_TRUE(StartupFileRefused(path));
    ASSERT_EQ(notifier.OpenNotices.size(), 1u);

    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = [&c](TFileStep step, const std::string&) {
      return step == TFileStep::Link ? c.LinkFault : step == TFileStep::Rename ? c.RenameFault : 0;
    };
    TAppContext::Instance().Install(std::move(faults));
    if (c.Moved) {
      KeepRefusedFileAside(path);
    } else {
      EXPECT_THROW(KeepRefusedFileAside(path), EFileError);
    }
    TAppContext::Instance().Attach<TFileFaults>(nullptr);

    EXPECT_EQ(ReadBytes(path + ".refused"), "earlier");
    EXPECT_EQ(fs::exists(path), !c.Moved);
    EXPECT_EQ(StartupFileRefused(path), !c.Moved);
    EXPECT_EQ(notifier.OpenNotices.size(), c.Moved ? 0u : 1u);
    if (c.Moved) {
      EXPECT_EQ(ReadBytes(path + ".refused.2"), cut);
    } else {
      EXPECT_EQ(ReadBytes(path), cut);
      EXPECT_FALSE(fs::exists(path + ".refused.2"));
    }
    EXPECT_FALSE(fs::exists(path + ".refused.3"));
  }
  ForgetRefusedStartupFiles();
  TAppContext::Instance().Reset();
}

// "Setup.dat" holds the sections of several modules, each of which may be missing, but a
// file of none of them is another kind of file put in its place: refused with a notice
// (and so never rewritten at the end), as a file cut short is. One that holds any of them
// is taken, sections of no module beside them included, and so is a file of blanks.
TEST(StartupFiles, ASetupFileOfNoneOfItsSectionsIsRefused) {
  TTempDir dir;
  TRecordingNotifier notifier;
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);
  const std::string path = dir.Path("Setup.dat");
  const struct {
    const char* Name;
    std::string Bytes;
    bool Taken;
  } cases[] = {
      {"a limit table", "[Limit Line Data]\r\nCount=0\r\n", false},
      {"a state", "[Channel0]\r\nPoints=333\r\n\r\n[Channel0\\Trace0]\r\nLimitCount=0\r\n", false},
      {"a Touchstone file", "! fixture\r\n# Hz S RI R 50\r\n1 0 0 1 0 1 0 0 0\r\n", false},
      {"random bytes with a line end", std::string("\x01\x9f=\xfe[\x80\r\n\x02 x\r\n", 13), false},
      {"a comment alone", "; Setup\r\n", false},
      {"another module's section alone", "[Other]\r\nModelIndex=5\r\n", false},
      {"the remote switches", "[GPIBSetup]\r\nVXI11Enabled=0\r\n", true},
      {"the model row", "[Hardware]\nModelIndex=2\n", true},
      {"the power meter", "[Power Meter Setup]\r\nGpibAddress=3\r\n", true},
      {"the former misc set-up", "[MiscSetup]\r\nBeepWarningEnable=0\r\n", true},
      {"one of them beside another section", "[Other]\r\nA=1\r\n[GPIBSetup]\r\nGPIBAddress=4\r\n", true},
      {"blanks", "\r\n  \r\n", true},
      {"an empty file", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteBytes(path, c.Bytes);
    ForgetRefusedStartupFiles();
    notifier.OpenNotices.clear();
    const std::unique_ptr<TFastIni> ini = ReadSetupFile(path, MaxSettingsFileBytes);
    EXPECT_EQ(ini != nullptr, c.Taken);
    EXPECT_EQ(StartupFileRefused(path), !c.Taken);
    ASSERT_EQ(notifier.OpenNotices.size(), c.Taken ? 0u : 1u);
    if (!c.Taken) {
      const std::string& text = notifier.OpenNotices.begin()->second;
      EXPECT_NE(text.find(path), std::string::npos) << text;
      EXPECT_NE(text.find("[Hardware], [GPIBSetup], [Power Meter Setup], [MiscSetup]"), std::string::npos) << text;
    }
    EXPECT_EQ(ReadBytes(path), c.Bytes);
  }
  // The other start-up files stay judged by their own rules: a file without a section asked
  // for is judged only by its lines.
  WriteBytes(path, "[Limit Line Data]\r\nCount=0\r\n");
  ForgetRefusedStartupFiles();
  notifier.OpenNotices.clear();
  EXPECT_NE(ReadStartupFile(path, MaxSettingsFileBytes), nullptr);
  EXPECT_TRUE(notifier.OpenNotices.empty());
  ForgetRefusedStartupFiles();
  TAppContext::Instance().Reset();
}

}  // namespace
