/*
 * Plays the cases of GateFixtureHandlers.golden through the shared table runner.
 */
#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(GateFixtureHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/GateFixtureHandlers.golden"));
}
