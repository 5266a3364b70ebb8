#pragma once
// Every test starts and ends with an empty application context and no chosen data root,
// so one test's modules and files never leak into the next.

#include <gtest/gtest.h>

#include "core/AppContext.h"
#include "core/DataFolders.h"

class TContextReset : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ResetAll(); }
  void OnTestEnd(const ::testing::TestInfo&) override { ResetAll(); }
  static void ResetAll() {
    TAppContext::Instance().Reset();
    ResetDataRoot();
  }
};
