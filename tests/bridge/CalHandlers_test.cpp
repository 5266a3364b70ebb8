#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(CalHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/CalHandlers.golden"));
}
