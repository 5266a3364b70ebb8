#include <gtest/gtest.h>

#include <string>

#include "tests/bridge/GoldenTable.h"

namespace {

std::string Golden(const char* name) { return std::string(KVEZO_BRIDGE_TESTS_DIR) + "/" + name; }

}  // namespace

TEST(TraceHandlers, GoldenTable) { RunGoldenTable(ReadGoldenTable(Golden("TraceHandlers.golden"))); }
TEST(MarkerHandlers, GoldenTable) { RunGoldenTable(ReadGoldenTable(Golden("MarkerHandlers.golden"))); }
TEST(DisplayHandlers, GoldenTable) { RunGoldenTable(ReadGoldenTable(Golden("DisplayHandlers.golden"))); }
TEST(SenseHandlers, GoldenTable) { RunGoldenTable(ReadGoldenTable(Golden("SenseHandlers.golden"))); }
