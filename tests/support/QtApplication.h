#pragma once
// The Qt application object the Qt-backed layers need, made once per test program on
// the main thread before the first test and destroyed after the last.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "platform/QtEventLoop.h"

class TQtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    ChooseQtEventDispatcher();
    App = std::make_unique<QCoreApplication>(Argc, Argv);
  }
  void TearDown() override { App.reset(); }

 private:
  int Argc = 1;
  char Name[16] = "kvezo-tests";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QCoreApplication> App;
};
