#pragma once
// The test programs' rule for waits: a remote call's member that pumps the loop, or that
// waits on the loop's own stack, fails the test that reaches it (platform/base/OwnStack.h).

#include <gtest/gtest.h>

#include <string>

#include "platform/base/OwnStack.h"

inline void FailTestOnWaitFault(const std::string& what) { ADD_FAILURE() << what; }

inline void FailTestsOnWaitFaults() { SetWaitFaultReport(FailTestOnWaitFault); }
