#include <gtest/gtest.h>

#include "core/AppContext.h"

// Every test starts and ends with an empty application context, so one test's modules
// never leak into the next.
class TContextReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { TAppContext::Instance().Reset(); }
  void OnTestEnd(const ::testing::TestInfo&) override { TAppContext::Instance().Reset(); }
};

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TContextReset);
  return RUN_ALL_TESTS();
}
