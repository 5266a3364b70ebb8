/*
 * Replays AnalysisHandlers.golden, read from the bridge tests' directory, through the shared table
 * runner.
 */
#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(AnalysisHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/AnalysisHandlers.golden"));
}
