/*
 * Plays the cases of DisplayUpdateHandlers.golden through the shared table runner.
 */
#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(DisplayUpdateHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/DisplayUpdateHandlers.golden"));
}
