#pragma once
// The service procedures on the bench, their fake meter library and procedure window at
// hand under the names the tests use.

#include <gtest/gtest.h>

#include <memory>

#include "service/model/Service.h"
#include "tests/support/ServiceBench/ServiceTools.h"

class ServiceToolsTest : public ::testing::Test {
 protected:
  TServiceBench Bench;
  TServiceTools Kit{Bench};
  TFakeMeter& Library = Kit.Library;
  TFakeProcedureWindow*& Window = Kit.Window;
  std::unique_ptr<TService>& Tools = Kit.Tools;
};
