/*
 * Replays the golden table stored for the common command handlers.
 */
#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(CommonHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/CommonHandlers.golden"));
}
