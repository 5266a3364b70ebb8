// The handler table: one handler per row, the core's rows and the aliases, and what the
// executor does with a row nobody fills.

#include "bridge/ExecutorHandlers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/bridge/DeviceFixture.h"

namespace {

// A handler without effect, for checks that look at registration alone.
ScpiHandler Noop() {
  return [](CDeviceFramework&, const ScpiUnit&) {};
}

// Register reports a refusal by returning false. It refuses a row that already has a handler,
// values that name no row, rows the core serves itself, and the alias rows, whose commands go to
// their target's handler.
TEST(ExecutorHandlers, OneHandlerPerRowAndNoneForTheCoresRows) {
  ScpiHandlerRegistry registry;
  EXPECT_TRUE(registry.Register(Row::Common_IDN_Q, Noop()));
  EXPECT_FALSE(registry.Register(Row::Common_IDN_Q, Noop()));
  EXPECT_TRUE(registry.Register(Row::SOURce_POWer_PORT_CORRection_DATA_Q, Noop()));
  for (Row row : {NoRow, static_cast<Row>(0xFFFF), Row::Common_CLS, Row::Common_ESE, Row::Common_ESE_Q,
                  Row::Common_ESR_Q, Row::Common_OPC, Row::Common_OPC_Q, Row::Common_SRE, Row::Common_SRE_Q,
                  Row::Common_STB_Q, Row::Common_WAI, Row::SYSTem_ERRor_NEXT_Q, Row::SYSTem_VERSion_Q,
                  Row::MMEMory_TRANsfer_Q, Row::SYSTem_LOCal, Row::FORMat_DATA, Row::FORMat_DATA_Q,
                  Row::FORMat_BORDer, Row::FORMat_BORDer_Q, Row::SENSe_BWIDth_RESolution,
                  Row::SENSe_BWIDth_RESolution_Q, Row::SENSe_FREQuency_FIXed, Row::SENSe_FREQuency_FIXed_Q})
    EXPECT_FALSE(registry.Register(row, Noop())) << RowIndex(row);
  // An empty handler is refused as well and must leave the row unfilled, so that Find gives null
  // and not a function that cannot be called.
  EXPECT_FALSE(registry.Register(Row::Common_RST, ScpiHandler{}));
  EXPECT_EQ(registry.Find(Row::Common_RST), nullptr);
  EXPECT_EQ(registry.Find(static_cast<Row>(600)), nullptr);
}

TEST(ExecutorHandlers, AliasRowsUseTheirTargetsHandler) {
  DeviceFixture f;
  // Each pair holds the row the handler was registered for, then the row the unit carries. They
  // differ for an alias, so a handler can still tell which spelling was sent.
  std::vector<std::pair<Row, Row>> rows;
  for (Row row : {Row::SENSe_BANDwidth_RESolution, Row::SENSe_BANDwidth_RESolution_Q, Row::SENSe_FREQuency_CW,
                  Row::SENSe_FREQuency_CW_Q})
    ASSERT_TRUE(f.Handlers.Register(row, [&rows, row](CDeviceFramework&, const ScpiUnit& unit) {
      rows.emplace_back(row, unit.Row);
    }));
  // FIX? has no leading colon, so it continues from the path of the unit before it and means
  // SENS:FREQ:FIX?. The last unit uses the target's own spelling, hence its pair of equal rows.
  f.Send("SENS2:BWID 10;:SENS:BWID?;:SENS:FREQ:FIX 1E6;FIX?;:SENS:BAND 10");
  EXPECT_EQ(rows, (std::vector<std::pair<Row, Row>>{
                      {Row::SENSe_BANDwidth_RESolution, Row::SENSe_BWIDth_RESolution},
                      {Row::SENSe_BANDwidth_RESolution_Q, Row::SENSe_BWIDth_RESolution_Q},
                      {Row::SENSe_FREQuency_CW, Row::SENSe_FREQuency_FIXed},
                      {Row::SENSe_FREQuency_CW_Q, Row::SENSe_FREQuency_FIXed_Q},
                      {Row::SENSe_BANDwidth_RESolution, Row::SENSe_BANDwidth_RESolution}}));
  EXPECT_TRUE(f.Errors().empty());
}

TEST(ExecutorHandlers, HandlersGetTheUnitAndAFailureDoesNotStopTheMessage) {
  DeviceFixture f;
  std::vector<std::string> seen;
  ASSERT_TRUE(f.Handlers.Register(Row::CALCulate_SELected_MARKer_COUNt, [&](CDeviceFramework& device, const ScpiUnit& unit) {
    // Suffix and first parameter: CALC3 with 5 gives "3:5", and CALC without a number counts as 1,
    // giving "1:2".
    seen.push_back(std::to_string(unit.Suffixes[0]) + ":" + std::to_string(unit.Params[0].Mantissa));
    device.PushError(201);
  }));
  f.Send("CALC3:MARK:COUN 5;*ESE 4;:CALC:MARK:COUN 2");
  EXPECT_EQ(seen, (std::vector<std::string>{"3:5", "1:2"}));
  // The *ESE between the two failing units took effect, so an error pushed by a handler does not
  // end the message.
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
  EXPECT_EQ(f.Errors().size(), 2u);
}

// *RST and TRIG:SOUR are known commands without a handler here. Each queues its own -200, and the
// *ESE between them is still carried out.
TEST(ExecutorHandlers, ARowNobodyFillsIsAnExecutionError) {
  DeviceFixture f;
  f.Send("*RST;*ESE 4;TRIG:SOUR BUS");
  EXPECT_EQ(f.Errors(), (std::vector<std::string>{"-200, Execution error", "-200, Execution error"}));
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
}

}  // namespace
