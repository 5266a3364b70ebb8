// The IEEE 488.2 registers, the service request and the error queue, seen from the bus.

#include <gtest/gtest.h>

#include <string>

#include "tests/bridge/DeviceFixture.h"

namespace {

using Flavour = SimulatedTransport::Flavour;

// The register drops bit 6 (value 64) and keeps the rest, with no error: 127 - 64 = 63 and 255 -
// 64 = 191.
TEST(DeviceStatus, ServiceRequestEnableNeverHoldsBit6) {
  DeviceFixture f;
  EXPECT_EQ(f.Ask("*SRE 127;*SRE?"), "63");
  EXPECT_EQ(f.Ask("*SRE 255;*SRE?"), "191");
  EXPECT_TRUE(f.Errors().empty());
}

// Service is requested when the enabled summary goes from 0 to 1, not once per error. *ESE 16 lets
// the execution error bit into the event summary (0x20), and *SRE 32 lets that summary request
// service.
TEST(DeviceStatus, AnExecutionErrorRequestsServiceOnceUntilEsrReadsIt) {
  DeviceFixture f(Flavour::Gpib);
  f.Send("*ESE 16;*SRE 32");
  EXPECT_TRUE(f.Bus.Calls("RequestService").empty());
  f.Send("*RST");  // no handler here: an execution error
  EXPECT_EQ(f.Bus.Calls("RequestService").size(), 1u);
  EXPECT_EQ(f.Device->Registers().EventStatus, 16);

  const std::uint8_t poll = f.Bus.SerialPoll();
  EXPECT_EQ(poll & 0x40, 0x40);
  // 0x24 is 0x20, the event summary, plus 0x04, the error queue bit.
  EXPECT_EQ(poll & 0x24, 0x24);  // the event summary and the error queue
  EXPECT_EQ(f.Bus.SerialPoll() & 0x40, 0);  // the poll cleared RQS

  f.Send("*RST");  // a second error: the summary stays set, no new request
  EXPECT_EQ(f.Bus.Calls("RequestService").size(), 1u);

  const std::optional<std::string> stb = f.Ask("*STB?");
  ASSERT_TRUE(stb);
  EXPECT_EQ(std::stoi(*stb) & 0x40, 0);
  // Two errors happened, yet the register reads 16, as a bit is set and not counted. The read
  // clears the register, which drops the summary and withdraws the request; the second *ESR?
  // therefore gives 0.
  EXPECT_EQ(f.Ask("*ESR?"), "16");
  EXPECT_EQ(f.Bus.Calls("CancelRequestForService").size(), 1u);
  EXPECT_EQ(f.StatusByte() & 0x20, 0);
  EXPECT_EQ(f.Ask("*ESR?"), "0");
}

// Here the error queue bit (4) is the enabled source. The request is asserted before *STB? is
// sent, since a zero bit 6 would prove nothing without one pending.
TEST(DeviceStatus, StbNeverShowsBit6WhileServiceIsRequested) {
  DeviceFixture f(Flavour::Gpib);
  f.Send("*SRE 4;*RST");
  ASSERT_TRUE(f.Bus.ServiceRequested());
  const std::optional<std::string> stb = f.Ask("*STB?");
  ASSERT_TRUE(stb);
  EXPECT_EQ(std::stoi(*stb) & 0x40, 0);
  EXPECT_EQ(std::stoi(*stb) & 0x04, 0x04);
}

TEST(DeviceStatus, OutOfRangeEnablesAreDataOutOfRangeAndChangeNothing) {
  DeviceFixture f;
  // Values other than zero, so that a refused write that still altered a register would show
  // below.
  f.Send("*ESE 8;*SRE 48");
  // The limits are tried from both sides, 256 and -1. The minus sign alone is enough to refuse -0,
  // and 5E9 is larger than 32 bits can hold.
  for (const char* message : {"*ESE 300", "*SRE -4", "*ESE 256", "*ESE -1", "*SRE -0", "*ESE 5E9"}) {
    f.Send(message);
    EXPECT_EQ(f.Errors().back(), "-222, Data out of range") << message;
  }
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 8);
  EXPECT_EQ(f.Device->Registers().ServiceRequestEnable, 48);
  // A fraction is cut off and not rounded: 4.7 is stored as 4.
  f.Send("*ESE 4.7");
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
}

// The summary is the event register ANDed with its enable, and must be worked out again when
// either changes. *OPC sets bit 0, so enable 1 gives 1 & 1 and raises it, while enable 2 gives 1 &
// 2 = 0 and drops it.
TEST(DeviceStatus, EsrSummaryFollowsBothRegisters) {
  DeviceFixture f;
  f.Send("*OPC");
  EXPECT_EQ(f.StatusByte() & 0x20, 0);
  f.Send("*ESE 1");
  EXPECT_EQ(f.StatusByte() & 0x20, 0x20);
  f.Send("*ESE 2");
  EXPECT_EQ(f.StatusByte() & 0x20, 0);
  f.Send("*ESE 1");
  EXPECT_EQ(f.Ask("*ESR?"), "1");
  EXPECT_EQ(f.StatusByte() & 0x20, 0);
}

TEST(DeviceStatus, SystemErrorReadsTheOldestEntryWithoutQuotes) {
  DeviceFixture f;
  EXPECT_EQ(f.Ask("SYST:ERR?"), "0, No error");
  // Two errors from different sources, the main program's 201 and the parser's -110, share one
  // queue. Bit 0x04 must stay up after the first read, as one entry is left, and fall with the
  // second.
  f.Device->PushError(201);
  f.Send("*FOO");
  EXPECT_EQ(f.StatusByte() & 0x04, 0x04);
  EXPECT_EQ(f.Ask("SYSTem:ERRor:NEXT?"), "201, Invalid channel index");
  EXPECT_EQ(f.StatusByte() & 0x04, 0x04);
  EXPECT_EQ(f.Ask("SYST:ERR?"), "-110, Command header error");
  EXPECT_EQ(f.StatusByte() & 0x04, 0);
  EXPECT_EQ(f.Ask("SYST:ERR?"), "0, No error");
}

TEST(DeviceStatus, TheQueueHoldsOneHundredThenOneOverflowEntry) {
  DeviceFixture f;
  // Enables the command error bit alone, so the 201 entries, which set bit 16, cannot raise the
  // summary and the check further down depends on error 110.
  f.Send("*ESE 32");
  for (int i = 0; i < 100; ++i) f.Device->PushError(201);
  EXPECT_EQ(f.Device->ErrorQueue().size(), 100u);
  EXPECT_EQ(f.Device->Registers().EventStatus, 16);

  // Entry 101 does not keep its own number: the overflow entry takes its place.
  f.Device->PushError(201);
  ASSERT_EQ(f.Device->ErrorQueue().size(), 101u);
  EXPECT_EQ(f.Errors().back(), "-350, Error queue overflow");

  // Dropped, but its event bit is still set (and with it the summary).
  f.Device->PushError(110);
  EXPECT_EQ(f.Device->ErrorQueue().size(), 101u);
  // 16 from the 201 errors plus 32 from the dropped 110.
  EXPECT_EQ(f.Device->Registers().EventStatus, 48);
  EXPECT_EQ(f.StatusByte() & 0x20, 0x20);

  // One read makes room for one more entry, which is again the overflow entry.
  EXPECT_EQ(f.Ask("SYST:ERR?"), "201, Invalid channel index");
  // The read left 100 entries, so this push lands at index 100 as an overflow entry; the earlier
  // one has moved down to index 99.
  f.Device->PushError(202);
  ASSERT_EQ(f.Device->ErrorQueue().size(), 101u);
  EXPECT_EQ(f.Errors()[99], "-350, Error queue overflow");
  EXPECT_EQ(f.Errors()[100], "-350, Error queue overflow");

  for (int i = 0; i < 101; ++i) f.Ask("SYST:ERR?");
  EXPECT_TRUE(f.Errors().empty());
  EXPECT_EQ(f.StatusByte() & 0x04, 0);
}

// The first argument is the state, where any of the nonzero values used here sets the bit, and the
// second picks the bit: 0 drives 128, while 1 and 5 both drive 8. That is why the call (0, 1)
// clears what (7, 5) set.
TEST(DeviceStatus, SummaryBitsOfTheMainProgram) {
  DeviceFixture f;
  f.Device->UpdateSummaryBit(1, 0);
  EXPECT_EQ(f.StatusByte(), 128);
  f.Device->UpdateSummaryBit(7, 5);
  EXPECT_EQ(f.StatusByte(), 128 + 8);
  f.Device->UpdateSummaryBit(0, 1);
  EXPECT_EQ(f.StatusByte(), 128);
  f.Device->UpdateSummaryBit(0, 0);
  EXPECT_EQ(f.StatusByte(), 0);
  // The fixture empties the bus log after enabling the device, so these four updates are all it
  // holds.
  EXPECT_EQ(f.Bus.Calls("UpdateStatusByte"),
            (std::vector<std::string>{"UpdateStatusByte 128", "UpdateStatusByte 136", "UpdateStatusByte 128",
                                      "UpdateStatusByte 0"}));
  // The transport answers status reads from the last byte it was given.
  f.Device->UpdateSummaryBit(1, 1);
  EXPECT_EQ(f.Bus.ReadStatus(), 8);
}

TEST(DeviceStatus, ClsClearsEverythingAndCallsTheMainProgram) {
  DeviceFixture f;
  // Fills what *CLS has to clear: *RST fails and queues an error, and *OPC adds its own event bit.
  f.Send("*ESE 255;*SRE 255;*RST;*OPC");
  f.Device->UpdateSummaryBit(1, 0);
  f.Send("*CLS");
  EXPECT_EQ(f.Calls.Log, (std::vector<std::string>{"CLS"}));
  EXPECT_EQ(f.StatusByte(), 0);
  EXPECT_EQ(f.Device->Registers().EventStatus, 0);
  EXPECT_TRUE(f.Errors().empty());
  EXPECT_FALSE(f.Bus.ServiceRequested());
  // The enables stay.
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 255);
  // 255 without bit 6, as it was stored before the clear.
  EXPECT_EQ(f.Device->Registers().ServiceRequestEnable, 191);
}

TEST(DeviceStatus, AFailingClsCallLeavesItsErrorVisible) {
  DeviceFixture f;
  f.Calls.Codes["CLS"] = {200};
  f.Send("*ESE 16;*RST");
  f.Send("*CLS");
  // The *RST error and the failed call read the same, so it is the count that matters: one entry
  // means the old one was cleared and the new one kept.
  EXPECT_EQ(f.Errors(), (std::vector<std::string>{"-200, Execution error"}));
  EXPECT_EQ(f.StatusByte() & 0x04, 0x04);
  EXPECT_EQ(f.Device->Registers().EventStatus, 16);
  EXPECT_EQ(f.StatusByte() & 0x20, 0x20);
}

TEST(DeviceStatus, AnErrorArrivingWhileTheClsCallWaitsKeepsItsBit) {
  DeviceFixture f;
  // The hook runs inside the automation call and queues an error there. State must be cleared
  // before that call, not after it, or this entry would be lost before the controller could read
  // it.
  f.Calls.During = [&](const std::string&) { f.Device->OutputQueueEvent(OutputEventInterrupted); };
  f.Send("*CLS");
  EXPECT_EQ(f.Errors(), (std::vector<std::string>{"-410, Query INTERRUPTED"}));
  // Just the error queue bit: no event is enabled, so the query error does not reach the summary.
  EXPECT_EQ(f.StatusByte(), 4);
}

// *CLS does not discard the response queued by the unit before it, yet that waiting response
// leaves no bit in the device's status byte.
TEST(DeviceStatus, ClsLeavesTheStatusByteZeroWithAResponseQueued) {
  DeviceFixture f;
  f.Send("*OPC?;*CLS");
  EXPECT_EQ(f.StatusByte(), 0);
  EXPECT_EQ(f.Bus.Read(), "1");
}

}  // namespace
