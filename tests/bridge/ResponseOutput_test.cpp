// The response of a message: replies joined into one, its limits, the data formats and the
// handlers' path into it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "remote/Variant.h"
#include "tests/bridge/DeviceFixture.h"

namespace {

using Strings = std::vector<std::string>;

// Blocks are compared as hex digits, so that a failure shows zero and control bytes readably. The
// unsigned char keeps the shifted index within 0 to 15 for bytes from 0x80 up.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Five units, three of them queries, end in one QueueResponseMsg call of six bytes, "8;48;1", with
// END on it. Once that is read, the MAV bit (0x10) is clear again.
TEST(ResponseOutput, RepliesOfOneMessageFormOneResponse) {
  DeviceFixture f;
  f.Send("*ESE 8;*SRE 48;*ESE?;*SRE?;*OPC?");
  EXPECT_EQ(f.Bus.Calls("QueueResponseMsg"), (Strings{"QueueResponseMsg 6 END"}));
  EXPECT_TRUE(f.Bus.ResponseEnd());
  EXPECT_EQ(f.Bus.Read(), "8;48;1");
  f.Bus.DeliverAll();
  EXPECT_TRUE(f.Errors().empty());
  EXPECT_EQ(f.StatusByte() & 0x10, 0);
}

// 16 is the MAV bit alone: the reply "1" already counts as available while the message that asked
// for it is still running.
TEST(ResponseOutput, MavIsSetAsTheFirstReplyIsAppended) {
  DeviceFixture f;
  f.Send("*OPC?;*STB?");
  EXPECT_EQ(f.Bus.Read(), "1;16");
}

TEST(ResponseOutput, NoQueryDetectedDropsTheReplySilently) {
  DeviceFixture f;
  f.Bus.Script("QueryDetected", DeviceStatus::NoQueryDetected);
  f.Send("*ESE?");
  EXPECT_TRUE(f.Bus.Calls("QueueResponseMsg").empty());
  EXPECT_TRUE(f.Errors().empty());
  EXPECT_EQ(f.StatusByte() & 0x10, 0);
}

// The reply gets as far as QueueResponseMsg and the bus refuses it there; MAV left set would
// announce a response that no read could fetch.
TEST(ResponseOutput, ARefusedResponseLeavesMavClear) {
  DeviceFixture f;
  f.Bus.Script("QueueResponseMsg", DeviceStatus::Error);
  f.Send("*OPC?");
  EXPECT_FALSE(f.Bus.ResponseUnread());
  EXPECT_EQ(f.StatusByte() & 0x10, 0);
  EXPECT_TRUE(f.Errors().empty());
}

TEST(ResponseOutput, WaiAndSystemVersionAnswerNothing) {
  DeviceFixture f;
  f.Send("*WAI;SYSTem:VERSion?;*WAI");
  EXPECT_TRUE(f.Bus.Calls("QueueResponseMsg").empty());
  EXPECT_TRUE(f.Errors().empty());
}

TEST(ResponseOutput, EmptyAndBlankMessagesDoNothing) {
  DeviceFixture f;
  for (const char* message : {"", " ", ";;; ;", "\n"}) f.Send(message);
  EXPECT_TRUE(f.Errors().empty());
  EXPECT_TRUE(f.Bus.Calls("QueueResponseMsg").empty());
  f.Send("*CLS;;*ESE 4");
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
}

TEST(ResponseOutput, AParserErrorStopsTheRestOfTheMessage) {
  DeviceFixture f;
  f.Send("*ESE 4;*FOO;*SRE 16");
  // Units take effect in order: the first has set its register, the third is not reached after the
  // error, so the service request enable stays 0.
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 4);
  EXPECT_EQ(f.Device->Registers().ServiceRequestEnable, 0);
  EXPECT_EQ(f.Errors(), (Strings{"-110, Command header error"}));
  // A NUL inside a message is a byte like any other: the unit holding it fails.
  f.Send(std::string("*ESE 8;*SR\0E 16", 15));
  EXPECT_EQ(f.Device->Registers().EventStatusEnable, 8);
  EXPECT_EQ(f.Device->Registers().ServiceRequestEnable, 0);
  EXPECT_EQ(f.Errors().size(), 2u);
}

TEST(ResponseOutput, ALongReplyIsCutToTheOutputBuffer) {
  DeviceFixture f(SimulatedTransport::Flavour::Vxi11, SmallDevice(4096, 64));
  const std::string text(100, 'x');
  ASSERT_TRUE(f.Handlers.Register(Row::Common_IDN_Q, [&](CDeviceFramework& device, const ScpiUnit&) { device.QueueResponse(text); }));
  f.Send("*IDN?");
  EXPECT_EQ(f.Bus.Read(), std::string(64, 'x'));
  f.Bus.DeliverAll();
  EXPECT_EQ(f.Errors(), (Strings{"404, Query truncated"}));
}

// The separator counts too: 6 bytes, then ";" and 3 more fill the 10. The second reply is cut and
// the third finds no room, which makes two truncation errors.
TEST(ResponseOutput, TheCapacityHoldsForTheWholeResponse) {
  DeviceFixture f(SimulatedTransport::Flavour::Vxi11, SmallDevice(4096, 10));
  ASSERT_TRUE(f.Handlers.Register(Row::Common_IDN_Q, [](CDeviceFramework& device, const ScpiUnit&) { device.QueueResponse("abcdef"); }));
  f.Send("*IDN?;*IDN?;*IDN?");
  EXPECT_EQ(f.Bus.Read(), "abcdef;abc");
  f.Bus.DeliverAll();
  EXPECT_EQ(f.Errors(), (Strings{"404, Query truncated", "404, Query truncated"}));
}

// One handler may queue several replies; they are joined with ";" like those of separate queries.
// 4000000000 lies above the signed 32-bit range, and 0xFFFF shows that a true value need not be 1.
TEST(ResponseOutput, TypedReplies) {
  DeviceFixture f;
  ASSERT_TRUE(f.Handlers.Register(Row::Common_IDN_Q, [](CDeviceFramework& device, const ScpiUnit&) {
    device.QueueInteger(-42);
    device.QueueUnsigned(4000000000u);
    device.QueueReal(1e6);
    device.QueueBoolean(0xFFFF);
    device.QueueBoolean(0);
  }));
  EXPECT_EQ(f.Ask("*IDN?"), "-42;4000000000;+1.000000000E+006;1;0");
}

// The empty text and the array without elements count separately, one error each.
TEST(ResponseOutput, AnEmptyReplyIsQueryIgnored) {
  DeviceFixture f;
  ASSERT_TRUE(f.Handlers.Register(Row::Common_IDN_Q, [](CDeviceFramework& device, const ScpiUnit&) {
    device.QueueResponse("");
    device.QueueArray(Variant(std::vector<double>{}), false);
  }));
  f.Send("*IDN?");
  EXPECT_FALSE(f.Bus.ResponseUnread());
  EXPECT_EQ(f.Errors(), (Strings{"403, Query ignored", "403, Query ignored"}));
}

TEST(ResponseOutput, FormatSettingsAndTheirQueries) {
  DeviceFixture f;
  // A header without a leading colon continues from the node of the one before, so BORD? is read
  // as FORM:BORD?.
  EXPECT_EQ(f.Ask("FORM:DATA?;BORD?"), "ASC;NORM");
  EXPECT_EQ(f.Ask("FORMat:DATA REAL32;:FORMat:DATA?"), "REAL32");
  EXPECT_EQ(f.Ask("FORM:DATA REAL;DATA?;:FORM:BORD SWAP;:FORMat:BORDer?"), "REAL;SWAP");
  f.Send("FORM:DATA BINARY");
  EXPECT_EQ(f.Device->DataFormat(), DataFormatReal);
  EXPECT_EQ(f.Errors().size(), 1u);
  EXPECT_EQ(f.Ask("FORM:DATA ASCii;DATA?;BORD NORMal;BORD?"), "ASC;NORM");
}

TEST(ResponseOutput, ArraysAsListsOrBlocks) {
  DeviceFixture f;
  // Captured by reference, so the assignment near the end changes what the registered handler asks
  // for.
  bool binary = true;
  ASSERT_TRUE(f.Handlers.Register(Row::Common_IDN_Q, [&](CDeviceFramework& device, const ScpiUnit&) {
    device.QueueArray(Variant(std::vector<double>{1.0, 2.0}), binary);
  }));
  EXPECT_EQ(f.Ask("*IDN?"), "+1.000000000E+000,+2.000000000E+000");
  f.Send("FORM:DATA REAL");
  // 1.0 is 3FF0000000000000, sent least significant byte first under NORMal; the header is text
  // and the same in both orders.
  EXPECT_EQ(Hex(*f.Ask("*IDN?")), Hex("#6000016") + "000000000000F03F" + "0000000000000040");
  f.Send("FORM:BORD SWAP");
  EXPECT_EQ(Hex(*f.Ask("*IDN?")), Hex("#6000016") + "3FF0000000000000" + "4000000000000000");
  f.Send("FORM:DATA REAL32");
  // SWAP from the earlier message still holds: two singles are 8 bytes, each most significant byte
  // first.
  EXPECT_EQ(Hex(*f.Ask("*IDN?")), Hex("#6000008") + "3F800000" + "40000000");
  binary = false;
  EXPECT_EQ(f.Ask("*IDN?"), "+1.000000000E+000,+2.000000000E+000");
}

// Three doubles need 8 bytes of header and 24 of data, 32 against a buffer of 30. Text may be cut,
// but a block cut short would contradict the length in its header, so none of it is sent.
TEST(ResponseOutput, ABlockThatDoesNotFitIsRefused) {
  DeviceFixture f(SimulatedTransport::Flavour::Vxi11, SmallDevice(4096, 30));
  ASSERT_TRUE(f.Handlers.Register(Row::Common_IDN_Q, [](CDeviceFramework& device, const ScpiUnit&) {
    device.QueueBinaryBlock(Variant(std::vector<double>{1.0, 2.0, 3.0}));
  }));
  f.Send("FORM:DATA REAL;*IDN?");
  EXPECT_FALSE(f.Bus.ResponseUnread());
  EXPECT_EQ(f.Errors(), (Strings{"403, Query ignored"}));
}

TEST(ResponseOutput, AReplyOfTheWrongShapeIsAnExecutionError) {
  DeviceFixture f;
  ASSERT_TRUE(f.Handlers.Register(Row::Common_IDN_Q, [](CDeviceFramework& device, const ScpiUnit&) { device.QueueArray(Variant("text"), true); }));
  f.Send("*IDN?");
  EXPECT_EQ(f.Errors(), (Strings{"-200, Execution error"}));
}

// The handler writes straight into the response buffer and then reports how many bytes it used;
// the separators on both sides come from the device, not from the handler.
TEST(ResponseOutput, HandlersBuildRepliesInPlace) {
  DeviceFixture f;
  ASSERT_TRUE(f.Handlers.Register(Row::Common_IDN_Q, [](CDeviceFramework& device, const ScpiUnit&) {
    const std::span<std::uint8_t> space = device.ResponseSpace();
    std::memcpy(space.data(), "abc", 3);
    device.SendResponse(3);
  }));
  EXPECT_EQ(f.Ask("*OPC?;*IDN?;*OPC?"), "1;abc;1");
}

// There is no Send here: with no program message running, there is no end of message to wait for.
TEST(ResponseOutput, ARepliesOutsideAMessageIsQueuedAtOnce) {
  DeviceFixture f;
  f.Device->QueueInteger(5);
  EXPECT_EQ(f.Bus.Read(), "5");
}

}  // namespace
