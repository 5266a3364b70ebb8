/*
 * Runs the golden table of the service and clock commands.
 */
#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(ServiceClockHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/ServiceClockHandlers.golden"));
}
