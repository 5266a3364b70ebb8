// File members named a fifo, a socket file or a device node over the automation socket:
// each is refused at once, and the other client's call is answered meanwhile, so no
// careless or hostile client can stall the program on a file that never ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/automation/socket/SocketProgram.h"
#include "tests/support/SpecialFiles.h"

namespace kvezo_non_regular_files_test {

class NonRegularFilesTest : public SocketProgramTest {};

TEST_F(NonRegularFilesTest, EveryLoadRefusesAtOnceWhileTheOtherClientIsServed) {
  const std::string root = Dir.Path("data");
  std::filesystem::create_directories(root + "/n");
  std::vector<TSpecialFile> kinds;
  std::vector<std::string> fifos;
  std::string skipped;
  for (TSpecialFile kind : {TSpecialFile::Fifo, TSpecialFile::Socket, TSpecialFile::CharDevice}) {
    bool made = true;
    for (const char* extension : {".sta", ".s2p"}) {
      const std::string path = root + "/n/" + SpecialFileName(kind) + extension;
      std::string why;
      if (!MakeSpecialFile(kind, path, why)) {
        skipped += why + "; ";
        made = false;
        break;
      }
      if (kind == TSpecialFile::Fifo) fifos.push_back(path);
    }
    if (made) kinds.push_back(kind);
  }
  const TFifoUnjammer unjammer(fifos);
  // The call with % for the name; every member answers with the file error and loads
  // nothing.
  struct Member {
    const char* Call;
    const char* Extension;
  };
  const Member members[] = {
      {"MMEMory.LOAD.STATe = %", ".sta"},
      {"MMEMory.LOAD.LIMit = %", ".sta"},
      {"MMEMory.LOAD.RLIMit = %", ".sta"},
      {"MMEMory.LOAD.SEGMent = %", ".sta"},
      {"MMEMory.LOAD.CKIT(1) = %", ".sta"},
      {"MMEMory.LOAD.PLOSs(1) = %", ".sta"},
      {"MMEMory.COPY(%, \"/copy.dat\")", ".sta"},
      {"CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename = %", ".s2p"},
  };
  std::size_t sent = 0;
  for (TSpecialFile kind : kinds) {
    for (const Member& member : members) {
      std::string call = member.Call;
      const std::string name = std::string("/n/") + SpecialFileName(kind) + member.Extension;
      call.replace(call.find('%'), 1, "\"" + name + "\"");
      SCOPED_TRACE(call);
      A->Send(call);
      B->Send("NAME ?");
      ++sent;
      ASSERT_TRUE(PumpUntilReplied(*A, sent));
      ASSERT_TRUE(PumpUntilReplied(*B, sent));
      const std::string refusal = A->Reply(sent - 1);
      // Named from the data folder, as the bus names it.
      EXPECT_NE(refusal.find("\\\"" + name.substr(1) + "\\\": not a regular file"), std::string::npos) << refusal;
      EXPECT_EQ(B->Reply(sent - 1).rfind("\"", 0), 0u) << B->Reply(sent - 1);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(root + "/copy.dat"));
  B->Send("CALCulate(1).FSIMulator.SENDed.DEEMbed.PORT(1).USER.FILename ?");
  ASSERT_TRUE(PumpUntilReplied(*B, sent + 1));
  EXPECT_EQ(B->Reply(sent), "\"\"");
  if (!skipped.empty()) GTEST_SKIP() << "not every kind was tried: " << skipped;
}

}  // namespace kvezo_non_regular_files_test
