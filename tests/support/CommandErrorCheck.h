#pragma once
// The check the suites make of a refused command: the call throws the command error with
// the code (and the text, where one is given) that a remote caller would read.

#include <gtest/gtest.h>

#include <functional>

#include "core/Errors.h"

inline void ExpectCommandError(const std::function<void()>& call, int code, const char* message = nullptr) {
  try {
    call();
    ADD_FAILURE() << "accepted";
  } catch (const ECommandError& e) {
    EXPECT_EQ(e.Code, code);
    if (message) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}
