/*
 * Runs the golden table of the time domain commands.
 */
#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(TimeDomainHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/TimeDomainHandlers.golden"));
}
