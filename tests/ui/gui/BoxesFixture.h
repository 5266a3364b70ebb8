/*
 * Attaches a fresh Qt event loop to the shared context before each test and clears the context
 * afterwards, while the fixture still owns the loop.
 */
#pragma once
// The operator's boxes on the program's Qt event loop.

#include <gtest/gtest.h>

#include <memory>

#include "core/AppContext.h"
#include "platform/EventLoop.h"
#include "platform/QtEventLoop.h"
#include "ui/Boxes.h"

class BoxNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Loop = MakeQtEventLoop();
    TAppContext::Instance().Attach<IEventLoop>(Loop.get());
  }
  void TearDown() override { TAppContext::Instance().Reset(); }

  std::unique_ptr<IEventLoop> Loop;
  TBoxNotifier Boxes;
};
