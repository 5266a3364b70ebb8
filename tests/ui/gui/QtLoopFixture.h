#pragma once
// The program's Qt event loop in the context, and the operator's boxes on it.

#include <gtest/gtest.h>

#include <memory>

#include "core/AppContext.h"
#include "platform/QtEventLoop.h"
#include "platform/base/EventLoop.h"
#include "ui/Boxes.h"

class QtLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Loop = MakeQtEventLoop();
    TAppContext::Instance().Attach<IEventLoop>(Loop.get());
  }
  void TearDown() override { TAppContext::Instance().Reset(); }

  std::unique_ptr<IEventLoop> Loop;
};

class BoxNotifierTest : public QtLoopTest {
 protected:
  TBoxNotifier Boxes;
};
