/*
 * Reads the ripple limit golden table and runs its cases.
 */
#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(RippleLimitHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/RippleLimitHandlers.golden"));
}
