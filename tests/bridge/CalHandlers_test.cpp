#include <gtest/gtest.h>

#include "tests/bridge/GoldenTable.h"

TEST(CalHandlers, GoldenTable) {
  RunGoldenTable(ReadGoldenTable(std::string(KVEZO_BRIDGE_TESTS_DIR) + "/CalHandlers.golden"));
}

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bridge/BusText.h"
#include "bridge/ScpiReplies.h"
#include "tests/bridge/LinkFixture.h"

namespace {

constexpr const char* OpenData = "SENSe(1).CORRection.COLLect.DATA.OPEN";

std::vector<double> RandomValues(std::size_t count) {
  std::mt19937_64 random(59);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::vector<double> values(count);
  for (double& v : values) v = std::ldexp(mantissa(random), exponent(random));
  return values;
}

// The block the instrument should send: "#6" and the byte count, then each value in the
// chosen width, in memory order for NORMal and reversed for SWAPped.
template <class T>
std::string Block(const std::vector<double>& values, bool swapped) {
  std::string bytes;
  for (double v : values) {
    auto raw = std::bit_cast<std::array<char, sizeof(T)>>(static_cast<T>(v));
    if (swapped) std::reverse(raw.begin(), raw.end());
    bytes.append(raw.data(), raw.size());
  }
  char header[16];
  std::snprintf(header, sizeof header, "#6%06zu", bytes.size());
  return header + bytes;
}

// The link fixture with the instrument's own buffer sizes, for messages and replies of
// hundreds of kilobytes.
struct WideLinkFixture : LinkFixture {
  WideLinkFixture() {
    Device.reset();
    DeviceOptions options;
    Device = std::make_unique<CDeviceFramework>(Bus, Calls, Handlers, options);
    Client.OwnerDevice = Device.get();
    Link.SetDevice(Device.get());
    EXPECT_TRUE(Device->EnableTcpIpInterface());
    Bus.Log.clear();
  }
};

}  // namespace

// 10001 points travel as 20002 numbers both ways without losing a digit of the reply text,
// and the standard-data query follows the data format while COEF? stays ASCII.
TEST(CalHandlers, TenThousandPointsRoundTrip) {
  const std::vector<double> values = RandomValues(20002);
  std::string text;
  FormatRealValues(values, text);

  WideLinkFixture f;
  f.Send("SENS1:CORR:COLL:DATA:OPEN 1," + text);
  EXPECT_TRUE(f.Errors().empty());
  ASSERT_EQ(f.Server.Log.size(), 1u);
  EXPECT_EQ(f.Server.Log[0], std::string(OpenData) + " put I4 1 R8[" + text + "]");

  // The values as the server keeps them: the parsed doubles, which format back to the text.
  f.Server.Values[OpenData] = Variant(values);
  f.Server.Values["SENSe(1).CORRection.COEFficient.DATA"] = Variant(values);
  EXPECT_EQ(f.Ask("SENS1:CORR:COLL:DATA:OPEN? 1"), text);
  f.Send("FORM:DATA REAL");
  EXPECT_EQ(f.Ask("SENS1:CORR:COLL:DATA:OPEN? 1"), Block<double>(values, false));
  EXPECT_EQ(f.Ask("SENS1:CORR:COEF? ES,1,1"), text);
  f.Send("FORM:BORD SWAP");
  EXPECT_EQ(f.Ask("SENS1:CORR:COLL:DATA:OPEN? 1"), Block<double>(values, true));
  f.Send("FORM:DATA REAL32");
  EXPECT_EQ(f.Ask("SENS1:CORR:COLL:DATA:OPEN? 1"), Block<float>(values, true));
  f.Send("FORM:BORD NORM");
  EXPECT_EQ(f.Ask("SENS1:CORR:COLL:DATA:OPEN? 1"), Block<float>(values, false));
  EXPECT_EQ(f.Ask("SENS1:CORR:COEF? ES,1,1"), text);
  EXPECT_TRUE(f.Errors().empty());
}

// A list of short numbers near the message limit converts whole; a range element or a gap
// ends the list there, and an empty list reaches the server as an empty value.
TEST(CalHandlers, LongListsAndWhereAListEnds) {
  WideLinkFixture f;
  std::string message = "SENS1:CORR:COLL:DATA:SHOR 2";
  std::size_t count = 0;
  while (message.size() < 1000000) {
    message += count % 2 ? ",1" : ",0";
    ++count;
  }
  f.Send(message);
  EXPECT_TRUE(f.Errors().empty());
  ASSERT_EQ(f.Server.Log.size(), 1u);
  std::size_t sent = 0;
  for (std::size_t at = f.Server.Log[0].find("E+000"); at != std::string::npos; at = f.Server.Log[0].find("E+000", at + 1))
    ++sent;
  EXPECT_EQ(sent, count);

  struct Case {
    const char* Message;
    std::vector<std::string> Log;
    std::vector<std::string> Errors;
  };
  for (const Case& c : {
           Case{"SENS1:CORR:COLL:DATA:LOAD 1,1,2,3:4,5",
                {"SENSe(1).CORRection.COLLect.DATA.LOAD put I4 1 R8[+1.000000000E+000,+2.000000000E+000]"},
                {}},
           Case{"SENS1:CORR:COLL:DATA:ISOL 1,2,1,,2", {}, {"-104, Data type error"}},
           Case{"SENS1:CORR:COEF ER,1,1,1,2,", {}, {"-104, Data type error"}},
       }) {
    f.Server.Log.clear();
    f.Send(c.Message);
    EXPECT_EQ(f.Server.Log, c.Log) << c.Message;
    EXPECT_EQ(f.Errors(), c.Errors) << c.Message;
    f.ClearErrors();
  }
  f.Server.Log.clear();
  f.Server.Codes["SENSe(1).CORRection.COLLect.DATA.OPEN"] = 220;
  f.Send("SENS1:CORR:COLL:DATA:OPEN 1,(1:2)");
  EXPECT_EQ(f.Server.Log, std::vector<std::string>{"SENSe(1).CORRection.COLLect.DATA.OPEN put I4 1 EMPTY"});
  EXPECT_EQ(f.Errors(), std::vector<std::string>{"-220, Parameter error"});
}

// Labels travel byte for byte: a doubled quote stays doubled, text in the bus code page
// comes back in the same bytes, and an empty string sends an empty text.
TEST(CalHandlers, LabelsComeBackByteIdentical) {
  const std::string cyrillic = "\xCA\xE0\xEB\xE8\xE1\xF0 \xB9" "1";  // "Калибр №1" on the bus
  for (const std::string& label : {std::string("a ''quoted'' kit"), cyrillic, std::string()}) {
    LinkFixture f;
    f.Send("SENS1:CORR:COLL:CKIT:LAB '" + label + "'");
    f.Send("SENS1:CORR:COLL:CKIT:STAN2:LAB \"" + label + "\"");
    ASSERT_EQ(f.Server.Log.size(), 2u);
    EXPECT_EQ(f.Server.Log[0], "SENSe(1).CORRection.COLLect.CKIT.LABel put BSTR " + BstrFromText(label));
    EXPECT_EQ(f.Server.Log[1], "SENSe(1).CORRection.COLLect.CKIT.STAN(2).LABel put BSTR " + BstrFromText(label));
    if (label.empty()) continue;
    f.Server.Values["SENSe(1).CORRection.COLLect.CKIT.LABel"] = Variant(BstrFromText(label));
    f.Server.Values["SENSe(1).CORRection.COLLect.CKIT.STAN(2).LABel"] = Variant(BstrFromText(label));
    EXPECT_EQ(f.Ask("SENS1:CORR:COLL:CKIT:LAB?"), label);
    EXPECT_EQ(f.Ask("SENS1:CORR:COLL:CKIT:STAN2:LAB?"), label);
    EXPECT_TRUE(f.Errors().empty());
  }
}

// An acquisition returns only when the measurement has ended; the status the server sends
// meanwhile is applied before the next unit of the message runs.
TEST(CalHandlers, AcquisitionBlocksAndAppliesStatusMeanwhile) {
  LinkFixture f;
  const std::string open = "SENSe(1).CORRection.COLLect.ACQuire.OPEN";
  f.Server.NotifyBefore[open] = {{TNotifyKind::Status, 1, 0}};
  f.Server.Hold = open;
  bool repliedWhileHeld = true;
  f.Server.WhileHeld = [&] {
    f.Bus.DeliverAll();
    repliedWhileHeld = f.Bus.ResponseUnread();
  };
  f.Bus.Remote();
  f.Bus.DeliverAll();
  f.Server.Log.clear();
  std::uint8_t statusAfterCall = 0;
  const auto reply = f.Ask("SENS1:CORR:COLL:OPEN 1;*OPC?");
  statusAfterCall = f.Device->Registers().StatusByte;
  EXPECT_EQ(reply, "1");
  EXPECT_FALSE(repliedWhileHeld);
  EXPECT_GE(f.Server.HeldTurns, 2);
  ASSERT_FALSE(f.Server.Log.empty());
  EXPECT_EQ(f.Server.Log[0], open + " put I4 1");
  EXPECT_TRUE(statusAfterCall & StatusOperation);

  // The status is in the status byte by the time the next unit reads it.
  f.Server.Hold.clear();
  const auto stb = f.Ask("SENS1:CORR:COLL:OPEN 2;*STB?");
  ASSERT_TRUE(stb.has_value());
  EXPECT_NE(std::stoi(*stb) & 128, 0) << *stb;
  EXPECT_TRUE(f.Errors().empty());
}
