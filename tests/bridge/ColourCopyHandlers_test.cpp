/*
 * Replays the golden table stored for the colour copy handlers.
 */
#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(ColourCopyHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/ColourCopyHandlers.golden"));
}
