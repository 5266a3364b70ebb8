// The receiver measurement as clients make it, on the shared socket program: while one
// client's measurement waits for its sweep, the other client is served; a session that
// closes meanwhile fails the call.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "calibration/Calibrator.h"
#include "engine/ranges/ScanRange.h"
#include "tests/automation/socket/SocketProgram.h"

namespace {

class ReceiverWaitsTest : public SocketProgramTest {
 protected:
  TScanRange& Range() const { return *Model->GetChannel(0)->Range; }
};

TEST_F(ReceiverWaitsTest, TheOtherClientIsAnsweredWhileTheReceiverIsMeasured) {
  std::string during;
  WhenMeasuring([this] { B->Send("SENSe(1).CORRection.EXTension.PORT(1).TIME ?"); });
  B->OnReply = [&](const TReplyFrame&) {
    during = B->Reply(0) + (Measuring() && A->Replies.empty() ? " while waiting" : " after");
  };
  A->Send("SENSe(1).CORRection.RECeiver(2).COLLect.ACQuire = 1");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  EXPECT_EQ(A->Reply(0), "ok");
  EXPECT_EQ(during, "0 while waiting");
  EXPECT_FALSE(Measuring());
  A->Send("SENSe(1).CORRection.RECeiver(2).STATe ?");
  ASSERT_TRUE(PumpUntilReplied(*A, 2));
  EXPECT_EQ(A->Reply(1), "1");
  EXPECT_TRUE(Range().RcvCorrRange[1]);
}

TEST_F(ReceiverWaitsTest, ASessionClosedDuringTheWaitFailsTheCall) {
  WhenMeasuring([this] { Scanner->CloseSession(); });
  A->Send("SENSe(1).CORRection.RECeiver(1).COLLect.ACQuire = 2");
  ASSERT_TRUE(PumpUntilReplied(*A, 1));
  EXPECT_EQ(A->Reply(0), "error 0x800402C8 \"Execution error\" [ISCPI_SENSe_CORRection_RECeiver_COLLect]");
  EXPECT_FALSE(Measuring());
  EXPECT_EQ(Model->Calibrator->State, 0);
  EXPECT_FALSE(Range().RcvCorrRange[0]);
  EXPECT_EQ(Range().RcvCorrEnabled[0], 0);
}

}  // namespace
