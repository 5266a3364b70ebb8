// The transport's events: messages in their four kinds, the output queue, clears,
// triggers and the remote/local states with the main program's calls.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/GpibDeviceTransport.h"
#include "tests/bridge/DeviceFixture.h"

namespace {

using Flavour = SimulatedTransport::Flavour;
using Strings = std::vector<std::string>;

TEST(DeviceEvents, EnablingFollowsItsOrderAndTheGpibArguments) {
  SimulatedTransport bus(Flavour::Gpib);
  FakeDeviceCalls calls;
  ScpiHandlerRegistry handlers;
  CDeviceFramework device(bus, calls, handlers, SmallDevice());
  ASSERT_TRUE(device.BuffersOk());
  ASSERT_TRUE(device.EnableGpibInterface(42));  // passed on unchecked
  // The whole log is compared, so the order is fixed too: the event handlers are installed before
  // the interface goes up, and input is armed last.
  EXPECT_EQ(bus.Log, (Strings{"EnableDeviceTriggerEventHandler", "EnableExceptionEventHandler",
                              "EnableRemoteLocalEventHandler 1", "EnableGpibInterface 42 255 1 1 0 1",
                              "EnableInputQueue"}));
  EXPECT_TRUE(device.InterfaceEnabled());

  // A second enable disables the first and clears the registers.
  device.SetEventStatusEnable(4);
  device.PushError(201);
  // With the log emptied, its first entry belongs to the second enable.
  bus.Log.clear();
  ASSERT_TRUE(device.EnableGpibInterface(3));
  EXPECT_EQ(bus.Log.front(), "DisableInterface");
  EXPECT_EQ(device.Registers().EventStatusEnable, 0);
  EXPECT_EQ(device.Registers().StatusByte, 0);
}

TEST(DeviceEvents, EnablingStopsAtTheFirstFailure) {
  struct Case {
    const char* Operation;
    bool Enabled;
  };
  // Only the last case leaves the interface enabled: the input queue is armed after the interface
  // is already up, and that failure does not take it down again.
  for (const Case c : {Case{"EnableDeviceTriggerEventHandler", false}, Case{"EnableRemoteLocalEventHandler", false},
                       Case{"EnableTcpIpInterface", false}, Case{"EnableInputQueue", true}}) {
    SimulatedTransport bus;
    FakeDeviceCalls calls;
    ScpiHandlerRegistry handlers;
    CDeviceFramework device(bus, calls, handlers, SmallDevice());
    bus.Script(c.Operation, DeviceStatus::Error);
    EXPECT_FALSE(device.EnableTcpIpInterface()) << c.Operation;
    // Some entries carry arguments, as "EnableRemoteLocalEventHandler 1" does, so only the part
    // before the first space is compared; an entry without a space is taken whole. The failed
    // operation being last shows that nothing was called after it.
    EXPECT_EQ(bus.Log.back().substr(0, bus.Log.back().find(' ')), c.Operation);
    EXPECT_EQ(device.InterfaceEnabled(), c.Enabled) << c.Operation;
    EXPECT_EQ(device.LastEnableStatus(), DeviceStatus::Error);
  }
}

TEST(DeviceEvents, BuffersThatCannotBeAllocatedEnableNothing) {
  SimulatedTransport bus;
  FakeDeviceCalls calls;
  ScpiHandlerRegistry handlers;
  DeviceOptions options = SmallDevice();
  options.Allocate = [](std::size_t) -> std::uint8_t* { return nullptr; };
  CDeviceFramework device(bus, calls, handlers, options);
  EXPECT_FALSE(device.BuffersOk());
  EXPECT_FALSE(device.EnableTcpIpInterface());
  EXPECT_EQ(device.LastEnableStatus(), DeviceStatus::InsufficientMemory);
  // The refusal comes before the bus is touched: not even an event handler was installed.
  EXPECT_TRUE(bus.Log.empty());
}

TEST(DeviceEvents, GpibIsNotAvailableOnAVxi11OnlySystem) {
  SimulatedTransport bus(Flavour::Vxi11);
  FakeDeviceCalls calls;
  ScpiHandlerRegistry handlers;
  CDeviceFramework device(bus, calls, handlers, SmallDevice());
  EXPECT_FALSE(device.EnableGpibInterface(17));
  EXPECT_EQ(device.LastEnableStatus(), DeviceStatus::NotAvailable);
}

TEST(DeviceEvents, TheGpibTransportSaysThatItDoesNotExistHere) {
  GpibDeviceTransport gpib;
  FakeDeviceCalls calls;
  ScpiHandlerRegistry handlers;
  CDeviceFramework device(gpib, calls, handlers, SmallDevice());
  EXPECT_FALSE(device.EnableGpibInterface(17));
  EXPECT_EQ(device.LastEnableStatus(), DeviceStatus::NotAvailable);
  EXPECT_EQ(gpib.StatusText(device.LastEnableStatus()), "GPIB device mode is not available on this system");
  EXPECT_FALSE(device.InterfaceEnabled());
}

TEST(DeviceEvents, EndOfMessageWithEachAcknowledgeStatus) {
  struct Case {
    DeviceStatus Ack;
    bool Rearmed;
  };
  // Success and an active device clear both hand the input buffer back to the bus; the other two
  // statuses leave it unarmed.
  for (const Case c : {Case{DeviceStatus::Success, true}, Case{DeviceStatus::DeviceClearActive, true},
                       Case{DeviceStatus::Error, false}, Case{DeviceStatus::InterfaceNotEnabled, false}}) {
    DeviceFixture f;
    f.Bus.Script("AcknowledgeEndOfMessage", c.Ack);
    f.Send("*ESE 4");
    // The message runs whatever the acknowledge returned; the status decides only whether input is
    // armed again.
    EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
    EXPECT_EQ(f.Bus.InputArmed(), c.Rearmed);
    // Without the buffer no later message arrives.
    f.Send("*ESE 8");
    EXPECT_EQ(f.Device->Registers().EventStatusEnable, c.Rearmed ? 8 : 4);
  }
}

TEST(DeviceEvents, AnOverlongMessageIsRefusedWholeAndTheNextOneRuns) {
  DeviceFixture f(Flavour::Vxi11, SmallDevice(64));
  // "*ESE 4;" repeated past the buffer, then a tail that would run on its own.
  std::string message;
  while (message.size() < 64) message += "*ESE 4;";
  // Ten repeats make 70 bytes and the tail brings the message to 84, so the 64-byte buffer fills
  // inside the tenth repeat and the tail arrives after the overflow.
  message += "*ESE 8;*SRE 16";
  f.Send(message);
  EXPECT_EQ(f.Errors(), (Strings{"115, Input buffer is full", "-110, Command header error"}));
  // Both registers stay 0: neither the commands that fitted into the buffer nor those in the tail
  // were run.
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 0);
  EXPECT_EQ(f.Device->Registers().ServiceRequestEnable, 0);
  f.Send("*SRE 32");
  EXPECT_EQ(f.Device->Registers().ServiceRequestEnable, 32);
  EXPECT_EQ(f.Errors().size(), 2u);
}

TEST(DeviceEvents, AMessageThatFillsTheBufferExactlyIsRefusedAndEnds) {
  DeviceFixture f(Flavour::Vxi11, SmallDevice(16));
  // The end arrives with the byte that fills the buffer, so there is no tail to discard. A device
  // still waiting for one would swallow the next message.
  f.Send("*ESE 4;*SRE 16;;");  // 16 bytes, END on the last
  EXPECT_EQ(f.Errors(), (Strings{"115, Input buffer is full", "-110, Command header error"}));
  f.Send("*SRE 8");
  EXPECT_EQ(f.Device->Registers().ServiceRequestEnable, 8);
}

TEST(DeviceEvents, AClearEndsTheDiscardedTail) {
  DeviceFixture f(Flavour::Vxi11, SmallDevice(16));
  // These 22 bytes overflow the 16-byte buffer without an end, so the device is still discarding
  // when the clear comes. If the clear did not stop that, "*SRE 8" would be lost as part of the
  // old message.
  f.Bus.Write("*ESE 4;*SRE 16;*ESE 1;", false);  // no END yet
  f.Bus.DeliverAll();
  f.Bus.Clear();
  f.Bus.DeliverAll();
  f.Send("*SRE 8");
  EXPECT_EQ(f.Device->Registers().ServiceRequestEnable, 8);
}

TEST(DeviceEvents, AnUnterminatedQueryRunsWhatArrived) {
  DeviceFixture f;
  f.Bus.Write("*ESE 4;*ESE?", false);
  f.Bus.DeliverAll();
  // The failed read is what makes the bus report the unterminated message, and the next delivery
  // brings that to the device.
  EXPECT_FALSE(f.Bus.Read());  // nothing to read yet: the device hears of it
  f.Bus.DeliverAll();
  EXPECT_EQ(f.Errors(), (Strings{"-420, Query UNTERMINATED"}));
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
  EXPECT_EQ(f.Bus.Calls("AcknowledgeMsgUnterminated").size(), 1u);
  EXPECT_TRUE(f.Bus.InputArmed());
  // The reply outlives the error, and its value shows that "*ESE 4" ran before the query.
  EXPECT_EQ(f.Bus.Read(), "4");
}

TEST(DeviceEvents, ATriggerInsideAMessageIsAnError) {
  DeviceFixture f(Flavour::Gpib);
  f.Bus.Write("*ESE 4", false);
  f.Bus.DeliverAll();
  f.Bus.Trigger();
  f.Bus.DeliverAll();
  EXPECT_EQ(f.Errors(), (Strings{"-105, GET not allowed"}));
  // The text received before the trigger is still run, although the trigger itself is refused.
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
  EXPECT_TRUE(f.Bus.InputArmed());

  // Between messages a trigger is acknowledged and does nothing else.
  f.Bus.Log.clear();
  f.Bus.Trigger();
  f.Bus.DeliverAll();
  EXPECT_EQ(f.Bus.Log, (Strings{"AcknowledgeEndOfMessage"}));
  EXPECT_EQ(f.Errors().size(), 1u);
}

// MAV is bit 0x10 of the status byte. It must drop whichever way the reply leaves the queue: read,
// interrupted by a new message, or cleared.
TEST(DeviceEvents, OutputEventsClearMav) {
  DeviceFixture f;
  f.Send("*OPC?");
  EXPECT_EQ(f.StatusByte() & 0x10, 0x10);
  EXPECT_EQ(f.Bus.Read(), "1");
  f.Bus.DeliverAll();
  EXPECT_EQ(f.StatusByte() & 0x10, 0);
  EXPECT_TRUE(f.Errors().empty());

  f.Send("*OPC?");
  f.Send("*ESE 2");  // the unread reply is interrupted
  EXPECT_EQ(f.Errors(), (Strings{"-410, Query INTERRUPTED"}));
  EXPECT_EQ(f.StatusByte() & 0x10, 0);

  f.Send("*OPC?");
  f.Bus.Clear();
  f.Bus.DeliverAll();
  EXPECT_EQ(f.StatusByte() & 0x10, 0);
  // The count is still one, from the interrupted query: a clear drops the unread reply without
  // queuing an error.
  EXPECT_EQ(f.Errors().size(), 1u);

  // An output event with nothing queued does no harm.
  f.Device->OutputQueueEvent(OutputEventRead);
  EXPECT_EQ(f.StatusByte() & 0x10, 0);
}

TEST(DeviceEvents, RemoteLocalStatesMakeTheirCalls) {
  DeviceFixture f(Flavour::Gpib);
  f.Bus.Remote();
  f.Bus.Lockout();
  f.Bus.Local();
  f.Bus.RenOff();
  f.Bus.DeliverAll();
  // Going local and losing remote enable both end in the same call, hence LOCal twice.
  EXPECT_EQ(f.Calls.Log, (Strings{"REMote", "RWLock", "LOCal", "LOCal"}));
  f.Device->RemoteLocalEvent(7);  // not a state
  EXPECT_EQ(f.Calls.Log.size(), 4u);
  // An error code returned by the main program's call goes through the same mapping as other
  // errors and is queued for the controller.
  f.Calls.Codes["REMote"] = {201};
  f.Bus.Remote();
  f.Bus.DeliverAll();
  EXPECT_EQ(f.Errors(), (Strings{"201, Invalid channel index"}));
}

TEST(DeviceEvents, RemoteLocalDuringAMessageCallsAfterIt) {
  // The hook runs inside the main program's call, so events delivered there reach the device while
  // it is still executing a message.
  DeviceFixture f;
  // The main program's *CLS call waits; the bus goes remote and local meanwhile.
  f.Calls.During = [&](const std::string& name) {
    if (name != "CLS") return;
    f.Bus.Remote();
    f.Bus.Lockout();
    f.Device->UpdateSummaryBit(1, 0);
    f.Bus.DeliverAll();
    EXPECT_TRUE(f.Device->Executing());
    // Both state changes have been delivered by now, yet neither call was made: they are held back
    // until the message is done.
    EXPECT_EQ(f.Calls.Log, (Strings{"CLS"}));
  };
  f.Send("*CLS;*ESE 4");
  EXPECT_EQ(f.Calls.Log, (Strings{"CLS", "REMote", "RWLock"}));
  // A depth of 1 means no call to the main program was started inside another.
  EXPECT_EQ(f.Calls.DeepestNesting, 1);
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
}

TEST(DeviceEvents, ACallThatWaitsDefersTheNextState) {
  DeviceFixture f;
  // The hook also fires for the deferred LOCal call; without this flag it would send the bus local
  // again from there.
  bool once = true;
  f.Calls.During = [&](const std::string&) {
    if (!once) return;
    once = false;
    f.Bus.Local();
    f.Bus.DeliverAll();
  };
  f.Bus.Remote();
  f.Bus.DeliverAll();
  EXPECT_EQ(f.Calls.Log, (Strings{"REMote", "LOCal"}));
  EXPECT_EQ(f.Calls.DeepestNesting, 1);
}

TEST(DeviceEvents, AMessageArrivingWhileARemoteCallWaitsRunsAfterIt) {
  DeviceFixture f;
  std::vector<std::string> order;
  ASSERT_TRUE(f.Handlers.Register(Row::Common_RST, [&](CDeviceFramework& device, const ScpiUnit&) {
    // Depth is 0 only once the REMote call has returned, so the handler was not run from inside
    // it, although its message was delivered there.
    EXPECT_EQ(f.Calls.Depth, 0);
    order.push_back("*RST");
    device.QueueResponse("done");
  }));
  f.Calls.During = [&](const std::string& name) {
    order.push_back(name);
    f.Bus.Write("*RST");
    f.Bus.DeliverAll();
  };
  f.Bus.Remote();
  f.Bus.DeliverAll();
  EXPECT_EQ(order, (Strings{"REMote", "*RST"}));
  EXPECT_EQ(f.Bus.Read(), "done");
  EXPECT_TRUE(f.Bus.InputArmed());
}

TEST(DeviceEvents, SystemLocalReturnsToLocalThenCallsLocal) {
  DeviceFixture f(Flavour::Gpib);
  f.Bus.Remote();
  f.Bus.DeliverAll();
  // Both logs are emptied so that the calls made by going remote are not counted below.
  f.Calls.Log.clear();
  f.Bus.Log.clear();
  f.Send("SYSTem:LOCal");
  EXPECT_EQ(f.Bus.Calls("ReturnToLocal").size(), 1u);
  // LOCal is called just once, although the command also makes the transport return to local.
  EXPECT_EQ(f.Calls.Log, (Strings{"LOCal"}));
  EXPECT_EQ(f.Bus.RemoteLocalState(), 0);
}

}  // namespace
