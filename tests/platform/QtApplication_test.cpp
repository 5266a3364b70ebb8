#include "tests/support/QtApplication.h"

namespace {
// Registered once for the whole test program.
[[maybe_unused]] ::testing::Environment* const QtApplication =
    ::testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);
}  // namespace
