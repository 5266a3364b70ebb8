#include "platform/base/ChildEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ChildEnvironment, LeavesOutExactlyTheNamesTheProgramSetForItself) {
  KeepFromChildren("KVEZO_TEST_OWN");
  KeepFromChildren("KVEZO_TEST_OWN");  // recorded once, twice harmless
  EXPECT_TRUE(KeptFromChildren("KVEZO_TEST_OWN"));
  EXPECT_FALSE(KeptFromChildren("KVEZO_TEST_OWN_MORE"));
  EXPECT_FALSE(KeptFromChildren("KVEZO_TEST"));

  const char* const parent[] = {"PATH=/usr/bin",
                                "KVEZO_TEST_OWN=1",
                                "KVEZO_TEST_OWN_MORE=2",  // a longer name that starts alike
                                "KVEZO_TEST=3",           // a shorter one
                                "OTHER=KVEZO_TEST_OWN=1",  // the name inside a value
                                "KVEZO_TEST_OWN=",         // an empty value is still ours
                                "NOEQUALS",
                                nullptr};
  const std::vector<std::string> expected = {"PATH=/usr/bin", "KVEZO_TEST_OWN_MORE=2", "KVEZO_TEST=3",
                                             "OTHER=KVEZO_TEST_OWN=1", "NOEQUALS"};
  EXPECT_EQ(ChildEnvironment(parent), expected);
  EXPECT_TRUE(ChildEnvironment(nullptr).empty());
}

}  // namespace
