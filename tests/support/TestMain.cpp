#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "core/DataFolders.h"

// Every test starts and ends with an empty application context and no chosen data root,
// so one test's modules and files never leak into the next.
class TContextReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ResetAll(); }
  void OnTestEnd(const ::testing::TestInfo&) override { ResetAll(); }
  static void ResetAll() {
    TAppContext::Instance().Reset();
    ResetDataRoot();
  }
};

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TContextReset);
  return RUN_ALL_TESTS();
}
