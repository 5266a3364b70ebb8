#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(MemoryHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/MemoryHandlers.golden"));
}
