/*
 * Runs the linked GoogleTest suites with wait faults reported as failures and TContextReset
 * listening.
 */
#include <gtest/gtest.h>

#include "tests/support/ContextReset.h"
#include "tests/support/WaitFaults.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  FailTestsOnWaitFaults();
  ::testing::UnitTest::GetInstance()->listeners().Append(new TContextReset);
  return RUN_ALL_TESTS();
}
