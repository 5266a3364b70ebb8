// MMEMory:TRANsfer? sends files of the data root, and nothing from anywhere else.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/bridge/DeviceFixture.h"
#include "tests/support/TempDir.h"

namespace {

using Strings = std::vector<std::string>;

// A device whose data root is the folder "root" inside a temporary directory, so tests can place
// files beside the root as well as in it. Members are initialised in the order they stand and
// before the constructor's body, so the folder exists when Make names it in the options.
class ResponseTransfer : public ::testing::Test {
 protected:
  ResponseTransfer() { Make(4096); }

  void Make(std::size_t output) {
    DeviceOptions options = SmallDevice(4096, output);
    options.DataRoot = Dir.Path("root");
    Bus.Make(options);
  }

  std::string Root(const std::string& name) const { return Dir.Path("root/" + name); }

  TTempDir Dir;
  DeviceFixture Bus;
  // Initialising this member is what creates the folder; it needs Dir and therefore stands after
  // it.
  bool Made = std::filesystem::create_directory(Dir.Path("root"));
};

// The header has eight length digits even for no bytes: 10 bytes of header and 5 of data make the
// 15 given for the strings, whose NUL would otherwise end them. A drive or a leading slash stands
// for the root itself.
TEST_F(ResponseTransfer, FilesOfTheRootAsBlocksWithEightDigits) {
  WriteBytes(Root("empty.bin"), "");
  WriteBytes(Root("five.bin"), std::string("ab\0de", 5));
  EXPECT_EQ(Bus.Ask("MMEM:TRAN? 'empty.bin'"), "#800000000");
  EXPECT_EQ(Bus.Ask("MMEMory:TRANsfer? \"five.bin\""), std::string("#800000005ab\0de", 15));
  EXPECT_EQ(Bus.Ask("MMEM:TRAN? 'C:\\five.bin'"), std::string("#800000005ab\0de", 15));
  EXPECT_EQ(Bus.Ask("MMEM:TRAN? '/five.bin'"), std::string("#800000005ab\0de", 15));
  EXPECT_TRUE(Bus.Errors().empty());
}

TEST_F(ResponseTransfer, FoldersOfTheRoot) {
  std::filesystem::create_directory(Root("Data"));
  WriteBytes(Root("Data/x.bin"), "xyz");
  EXPECT_EQ(Bus.Ask("MMEM:TRAN? 'D:\\Data\\x.bin'"), "#800000003xyz");
  // Climbing with ".." is accepted as long as the path stays within the root.
  EXPECT_EQ(Bus.Ask("MMEM:TRAN? 'Data\\..\\Data\\x.bin'"), "#800000003xyz");
}

TEST_F(ResponseTransfer, NothingOutsideTheRootIsRead) {
  // The file does exist, so a mere "not found" could not pass for a refusal.
  WriteBytes(Dir.Path("out"), "secret");
  for (const char* name : {"'..\\out'", "'../out'", "'C:\\..\\out'", "'Data/../../out'", "'..'"}) {
    EXPECT_FALSE(Bus.Ask(std::string("MMEM:TRAN? ") + name)) << name;
    EXPECT_EQ(Bus.Errors().back(), "-220, Parameter error") << name;
  }
  EXPECT_EQ(Bus.Errors().size(), 5u);
}

// Links in the root that lead out of it, to a folder or a file, absolute or relative, are
// refused like a climbing name; one that stays inside is followed.
TEST_F(ResponseTransfer, LinksOutOfTheRootAreRefused) {
  std::filesystem::create_directory(Dir.Path("outside"));
  WriteBytes(Dir.Path("outside/secret"), "secret");
  std::filesystem::create_symlink(Dir.Path("outside"), Root("away"));
  // A relative target counts from the folder holding the link, here the root, so this leads to the
  // same file as abs.bin.
  std::filesystem::create_symlink("../outside/secret", Root("up.bin"));
  std::filesystem::create_symlink(Dir.Path("outside/secret"), Root("abs.bin"));
  std::filesystem::create_directory(Root("Data"));
  WriteBytes(Root("Data/in.bin"), "in");
  std::filesystem::create_symlink("Data/in.bin", Root("inside.bin"));
  for (const char* name : {"'away/secret'", "'C:\\away\\secret'", "'up.bin'", "'abs.bin'"}) {
    EXPECT_FALSE(Bus.Ask(std::string("MMEM:TRAN? ") + name)) << name;
    EXPECT_EQ(Bus.Errors().back(), "-220, Parameter error") << name;
  }
  EXPECT_EQ(Bus.Errors().size(), 4u);
  EXPECT_EQ(Bus.Ask("MMEM:TRAN? 'inside.bin'"), "#800000002in");
  // A control character in a name is no name of a file, and the reason names it.
  EXPECT_FALSE(Bus.Ask("MMEM:TRAN? 'in\x01side.bin'"));
  EXPECT_EQ(Bus.Errors().back(),
            "-220, Parameter error;Cannot use file \"in\\x01side.bin\": the name holds the control character \\x01");
}

TEST_F(ResponseTransfer, NameLengthsAndWhatIsNoFile) {
  // 255 bytes is the longest file name common Linux file systems take; one more is refused as a
  // bad parameter instead of being reported as not found.
  WriteBytes(Root(std::string(255, 'n')), "n");
  EXPECT_EQ(Bus.Ask("MMEM:TRAN? '" + std::string(255, 'n') + "'"), "#800000001n");
  EXPECT_FALSE(Bus.Ask("MMEM:TRAN? '" + std::string(256, 'n') + "'"));
  EXPECT_EQ(Bus.Errors(), (Strings{"-220, Parameter error"}));

  std::filesystem::create_directory(Root("folder"));
  for (const char* name : {"'missing.bin'", "'folder'", "'.'", "'C:\\'", "''"}) {
    EXPECT_FALSE(Bus.Ask(std::string("MMEM:TRAN? ") + name)) << name;
    EXPECT_EQ(Bus.Errors().back(), "-256, File name not found") << name;
  }
  // A name that leads nowhere and a pipe nobody writes to are no files either.
  std::filesystem::create_symlink("missing.bin", Root("dangling.bin"));
  // Opening a pipe for reading normally waits for a writer, so a plain open would hang the test
  // here.
  ASSERT_EQ(::mkfifo(Root("pipe").c_str(), 0600), 0);
  for (const char* name : {"'dangling.bin'", "'pipe'"}) {
    EXPECT_FALSE(Bus.Ask(std::string("MMEM:TRAN? ") + name)) << name;
    EXPECT_EQ(Bus.Errors().back(), "-256, File name not found") << name;
  }
  // The superuser can read files whatever their mode, so the check holds only for other users.
  if (::geteuid() != 0) {
    WriteBytes(Root("locked.bin"), "x");
    ::chmod(Root("locked.bin").c_str(), 0);
    EXPECT_FALSE(Bus.Ask("MMEM:TRAN? 'locked.bin'"));
    EXPECT_EQ(Bus.Errors().back(), "-256, File name not found");
  }
}

TEST_F(ResponseTransfer, AFileThatFillsTheBufferIsCut) {
  Make(16);
  WriteBytes(Root("big.bin"), "0123456789");
  // 16 bytes less 10 of header leave 6 for data, and the header states the 6 sent, not the file's
  // 10. The five bytes further down fit with one to spare and add no second error.
  EXPECT_EQ(Bus.Ask("MMEM:TRAN? 'big.bin'"), "#800000006012345");
  EXPECT_EQ(Bus.Errors(), (Strings{"404, Query truncated"}));
  WriteBytes(Root("five.bin"), "01234");
  EXPECT_EQ(Bus.Ask("MMEM:TRAN? 'five.bin'"), "#80000000501234");
  EXPECT_EQ(Bus.Errors().size(), 1u);
}

TEST_F(ResponseTransfer, WithoutADataRootNothingIsSent) {
  // These options name no data root, so even a file that exists is refused, as a parameter error.
  DeviceOptions options = SmallDevice();
  Bus.Make(options);
  WriteBytes(Root("x.bin"), "x");
  EXPECT_FALSE(Bus.Ask("MMEM:TRAN? 'x.bin'"));
  EXPECT_EQ(Bus.Errors(), (Strings{"-220, Parameter error"}));
}

}  // namespace
