// The handler table: one handler per row, the core's rows and the aliases, and what the
// executor does with a row nobody fills.

#include "bridge/ExecutorHandlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge/DeviceFixture.h"

namespace {

ScpiHandler Noop() {
  return [](CDeviceFramework&, const ScpiUnit&) {};
}

TEST(ExecutorHandlers, OneHandlerPerRowAndNoneForTheCoresRows) {
  ScpiHandlerRegistry registry;
  EXPECT_TRUE(registry.Register(4, Noop()));
  EXPECT_FALSE(registry.Register(4, Noop()));
  EXPECT_TRUE(registry.Register(510, Noop()));
  for (int row : {-1, 511, 0, 1, 2, 3, 5, 6, 8, 9, 10, 12, 13, 14, 177, 181, 184, 185, 186, 187, 113, 114, 121, 122})
    EXPECT_FALSE(registry.Register(row, Noop())) << row;
  EXPECT_FALSE(registry.Register(7, ScpiHandler{}));
  EXPECT_EQ(registry.Find(7), nullptr);
  EXPECT_EQ(registry.Find(600), nullptr);
}

TEST(ExecutorHandlers, AliasRowsUseTheirTargetsHandler) {
  DeviceFixture f;
  std::vector<int> rows;
  for (int row : {111, 112, 119, 120})
    ASSERT_TRUE(f.Handlers.Register(row, [&rows, row](CDeviceFramework&, const ScpiUnit& unit) {
      rows.push_back(row * 1000 + unit.Row);
    }));
  f.Send("SENS2:BWID 10;:SENS:BWID?;:SENS:FREQ:FIX 1E6;FIX?;:SENS:BAND 10");
  EXPECT_EQ(rows, (std::vector<int>{111113, 112114, 119121, 120122, 111111}));
  EXPECT_TRUE(f.Errors().empty());
}

TEST(ExecutorHandlers, HandlersGetTheUnitAndAFailureDoesNotStopTheMessage) {
  DeviceFixture f;
  std::vector<std::string> seen;
  ASSERT_TRUE(f.Handlers.Register(188, [&](CDeviceFramework& device, const ScpiUnit& unit) {
    seen.push_back(std::to_string(unit.Suffixes[0]) + ":" + std::to_string(unit.Params[0].Mantissa));
    device.PushError(201);
  }));
  f.Send("CALC3:MARK:COUN 5;*ESE 4;:CALC:MARK:COUN 2");
  EXPECT_EQ(seen, (std::vector<std::string>{"3:5", "1:2"}));
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
  EXPECT_EQ(f.Errors().size(), 2u);
}

TEST(ExecutorHandlers, ARowNobodyFillsIsAnExecutionError) {
  DeviceFixture f;
  f.Send("*RST;*ESE 4;TRIG:SOUR BUS");
  EXPECT_EQ(f.Errors(), (std::vector<std::string>{"-200, Execution error", "-200, Execution error"}));
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
}

}  // namespace
