/*
 * Pins down how TCalData clears its measurement vectors, guards its port indexes, stores its
 * selections and reports changes through OnChange. The helpers at the top turn the object's many
 * vectors into sets of names, so a test can fill some, run a clear and compare exactly which ones
 * are empty. The fixture counts the events of one shared object, and tests reset that count before
 * the step they measure. State is compared as the text the object saves, and the last test covers
 * the factory through which calibration data is created.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "calibration/CalData.h"
#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/IniFiles.h"
#include "engine/link/Device.h"
#include "tests/support/CommandErrorCheck.h"

namespace {

using TNames = std::set<std::string>;

// Every measurement and user-term vector of the object, by its field name and indexes.
std::vector<std::pair<std::string, std::variant<TComplexes*, TDoubles*>>> AllVectors(TCalData& d) {
  // The result holds pointers into d, so it must not outlive d. It lists 66 vectors: 17 fields
  // with one index, giving 34, and 8 with two, giving 32. A vector left out of this list goes
  // unnoticed by every test that relies on it.
  std::vector<std::pair<std::string, std::variant<TComplexes*, TDoubles*>>> all;
  // Taking the array by reference keeps its extent in the type, so a field that does not have
  // exactly two elements fails to compile. The auto lets one lambda serve both vector types.
  auto perPort = [&all](const char* name, auto(&set)[2]) {
    for (int p = 0; p < 2; ++p) all.emplace_back(IndexedKey(name, p), &set[p]);
  };
  auto perPortAndFrequency = [&all](const char* name, auto(&set)[2][2]) {
    for (int p = 0; p < 2; ++p)
      for (int f = 0; f < 2; ++f) all.emplace_back(IndexedKey(IndexedKey(name, p), f), &set[p][f]);
  };
  perPort("LoadData", d.LoadData);
  perPort("OpenData", d.OpenData);
  perPort("ShortData", d.ShortData);
  perPort("ThruTransData", d.ThruTransData);
  perPort("ThruMatchData", d.ThruMatchData);
  perPort("IsolationData", d.IsolationData);
  perPortAndFrequency("SMCLoadData", d.SMCLoadData);
  perPortAndFrequency("SMCOpenData", d.SMCOpenData);
  perPortAndFrequency("SMCShortData", d.SMCShortData);
  perPortAndFrequency("SMCThruTransData", d.SMCThruTransData);
  perPortAndFrequency("SMCThruMatchData", d.SMCThruMatchData);
  perPortAndFrequency("SMCPowerData", d.SMCPowerData);
  perPortAndFrequency("SMCReflData", d.SMCReflData);
  perPortAndFrequency("SMCRefRcvData", d.SMCRefRcvData);
  perPort("VMCLoad", d.VMCLoad);
  perPort("VMCOpen", d.VMCOpen);
  perPort("VMCShort", d.VMCShort);
  perPort("PowerCalReadings", d.PowerCalReadings);
  perPort("RcvCalReadings", d.RcvCalReadings);
  perPort("CoefES", d.CoefES);
  perPort("CoefER", d.CoefER);
  perPort("CoefED", d.CoefED);
  perPort("CoefET", d.CoefET);
  perPort("CoefEL", d.CoefEL);
  perPort("CoefEX", d.CoefEX);
  return all;
}

// Gives the named vectors (all of them when `only` is empty) three points and empties
// the others.
void Fill(TCalData& d, const TNames& only = {}) {
  for (auto& [name, vector] : AllVectors(d)) {
    // An empty set means all vectors, so this function cannot be asked to empty everything. The
    // tests look only at whether a vector is empty, so the values of the three points don't
    // matter.
    const std::size_t size = only.empty() || only.count(name) ? 3 : 0;
    std::visit([size](auto* v) { v->resize(size); }, vector);
  }
}

// This is how the tests observe a clear: comparing the whole set catches a vector emptied by
// mistake as well as one that was missed.
TNames EmptyVectors(TCalData& d) {
  TNames names;
  for (auto& [name, vector] : AllVectors(d))
    if (std::visit([](auto* v) { return v->empty(); }, vector)) names.insert(name);
  return names;
}

TNames AllNames(TCalData& d) {
  TNames names;
  for (auto& entry : AllVectors(d)) names.insert(entry.first);
  return names;
}

// The names of these fields at one index, or at both when index is -1.
TNames At(std::initializer_list<const char*> fields, int index = -1) {
  // The names are built with the same IndexedKey as in AllVectors, which is what makes the two
  // comparable. At({"OpenData", "LoadData"}, 0) gives two names, and without an index it gives
  // four.
  TNames names;
  for (const char* field : fields)
    for (int p = 0; p < 2; ++p)
      if (index < 0 || p == index) names.insert(IndexedKey(field, p));
  return names;
}

TNames Joined(std::initializer_list<TNames> sets) {
  TNames all;
  for (const TNames& s : sets) all.insert(s.begin(), s.end());
  return all;
}

// Eight fields for two ports and two frequencies make 32 names.
TNames ScalarMixer() {
  TNames names;
  for (const char* field : {"SMCLoadData", "SMCOpenData", "SMCShortData", "SMCThruTransData", "SMCThruMatchData",
                            "SMCPowerData", "SMCReflData", "SMCRefRcvData"})
    for (int p = 0; p < 2; ++p)
      for (int f = 0; f < 2; ++f) names.insert(IndexedKey(IndexedKey(field, p), f));
  return names;
}

// Twelve names each. Both sets are built during static initialization, before any test runs.
const TNames TwoPort = At({"LoadData", "OpenData", "ShortData", "ThruTransData", "ThruMatchData", "IsolationData"});
const TNames Coefficients = At({"CoefES", "CoefER", "CoefED", "CoefET", "CoefEL", "CoefEX"});

class CalDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest constructs the fixture first, so Data already exists when this test's device is
    // installed.
    TAppContext::Instance().Install(std::make_unique<TDevice>());
    Data.OnChange = [this](TObject* sender) {
      // Counted before OnEvent runs, so the hook sees a count that includes the current event. The
      // handler also checks that the sender is the owning object, for changes inside its loss
      // tables too.
      ++Events;
      EXPECT_EQ(sender, &Data);
      if (OnEvent) OnEvent();
    };
  }
  // Every selection away from its default.
  static void SetSelections(TCalData& d) {
    d.SetPortRefl(1);
    d.SetPortTrans(1);
    d.SetVMCPort(1);
    d.SetVMCLOFrequency(1e9);
    d.SetVMCIFFrequency(2);
    d.SetVMCSetupOption(false);
    d.SetPowerCalPort(1);
    d.SetRcvCalPort(1);
    // This port's default is 1 where the others start at 0, so 0 is the value that counts as
    // changed.
    d.SetRcvSourcePort(0);
  }
  // The state text of an object, lines ended by "\n".
  static std::string Saved(const TCalData& d, const std::string& section = "Channel0") {
    // Starting from an empty ini makes the text hold just what this object writes. An object with
    // everything at its default gives an empty string.
    TFastIni ini("");
    d.SaveToIni(&ini, section);
    std::string text;
    for (const std::string& line : ini.GetStrings()) text += line + "\n";
    return text;
  }

  TCalData Data;
  int Events = 0;
  // Runs inside the event, while the call that fired it is still in progress, so a test can look
  // at intermediate states.
  std::function<void()> OnEvent;
};

TEST_F(CalDataTest, EachClearEmptiesItsVectorsAndFiresWhenAnyHeldData) {
  struct Case {
    const char* name;
    std::function<void(TCalData&)> clear;
    TNames empties;
    // A clear that covers several vectors still fires once. ClearAll fires 8 times when all are
    // filled: one for the two-port group, one for the scalar mixer and one for each of the two
    // ports of vector mixer, power and receiver. Clearing the coefficients is silent.
    int eventsWhenAllFilled;
  } cases[] = {
      {"response short", [](TCalData& d) { d.ClearResponseShort(1); }, At({"ShortData", "LoadData"}, 1), 1},
      {"response open", [](TCalData& d) { d.ClearResponseOpen(0); }, At({"OpenData", "LoadData"}, 0), 1},
      {"one port", [](TCalData& d) { d.ClearOnePort(1); }, At({"ShortData", "OpenData", "LoadData"}, 1), 1},
      {"response thru", [](TCalData& d) { d.ClearResponseThru(0); },
       At({"ThruTransData", "ThruMatchData", "IsolationData"}, 0), 1},
      {"one path", [](TCalData& d) { d.ClearOnePath(1); },
       At({"ShortData", "OpenData", "LoadData", "ThruTransData", "ThruMatchData", "IsolationData"}, 1), 1},
      {"two port", [](TCalData& d) { d.ClearTwoPort(); }, TwoPort, 1},
      {"scalar mixer", [](TCalData& d) { d.ClearScalarMixer(); }, ScalarMixer(), 1},
      {"vector mixer", [](TCalData& d) { d.ClearVectorMixer(1); }, At({"VMCShort", "VMCOpen", "VMCLoad"}, 1), 1},
      {"power", [](TCalData& d) { d.ClearPowerCal(0); }, At({"PowerCalReadings"}, 0), 1},
      {"receiver", [](TCalData& d) { d.ClearReceiverCal(1); }, At({"RcvCalReadings"}, 1), 1},
      {"coefficients", [](TCalData& d) { d.ClearCoefficients(); }, Coefficients, 0},
      {"all", [](TCalData& d) { d.ClearAll(); },
       Joined({TwoPort, ScalarMixer(), At({"VMCShort", "VMCOpen", "VMCLoad", "PowerCalReadings", "RcvCalReadings"})}),
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for each case, because the previous case leaves its own vectors empty.
    Fill(Data);
    Events = 0;
    c.clear(Data);
    EXPECT_EQ(EmptyVectors(Data), c.empties);
    EXPECT_EQ(Events, c.eventsWhenAllFilled);

    Events = 0;
    c.clear(Data);  // nothing left to clear
    EXPECT_EQ(Events, 0);

    // Any one of its vectors holding data is enough for an event.
    for (const std::string& name : c.empties) {
      SCOPED_TRACE(name);
      // Only this vector holds data, so after the clear every vector must be empty. For ClearAll
      // this gives one event and not 8, since the groups that were already empty stay silent.
      Fill(Data, {name});
      Events = 0;
      c.clear(Data);
      EXPECT_EQ(EmptyVectors(Data), AllNames(Data));
      EXPECT_EQ(Events, c.eventsWhenAllFilled ? 1 : 0);
    }
  }
}

TEST_F(CalDataTest, ClearAllRunsItsClearsInOrderAndKeepsTermsSelectionsAndTables) {
  SetSelections(Data);
  Data.LossCompen[0]->InsertPoint(0);
  Data.LossCompen[1]->SetEnabled(true);
  // Taken before the clear and compared as text afterwards, which covers the nine selections and
  // the points of the loss tables in one go.
  const std::string selections = Saved(Data);
  Fill(Data);

  // The vectors emptied by the time of each event, one group after the other.
  std::vector<TNames> atEvents;
  // Installed only after the setup, whose own changes fire events as well and would otherwise be
  // recorded.
  OnEvent = [this, &atEvents] { atEvents.push_back(EmptyVectors(Data)); };
  Events = 0;
  Data.ClearAll();
  const TNames groups[] = {TwoPort,
                           ScalarMixer(),
                           At({"VMCShort", "VMCOpen", "VMCLoad"}, 0),
                           At({"VMCShort", "VMCOpen", "VMCLoad"}, 1),
                           At({"PowerCalReadings"}, 0),
                           At({"PowerCalReadings"}, 1),
                           At({"RcvCalReadings"}, 0),
                           At({"RcvCalReadings"}, 1)};
  // An assertion that stops the test, because the loop below uses the same index for groups.
  ASSERT_EQ(atEvents.size(), std::size(groups));
  TNames expected;
  for (std::size_t i = 0; i < atEvents.size(); ++i) {
    // The expected set accumulates, since vectors emptied by earlier events stay empty. Its size
    // goes 12, 44, 47, 50 and then up by one for each event to 54, which is all 66 names less the
    // 12 coefficients.
    expected.insert(groups[i].begin(), groups[i].end());
    EXPECT_EQ(atEvents[i], expected) << "event " << i;
  }
  EXPECT_EQ(Saved(Data), selections);
  for (const std::string& name : Coefficients) EXPECT_EQ(EmptyVectors(Data).count(name), 0U) << name;
}

TEST_F(CalDataTest, ClearAllWhileLockedKeepsEverythingUntilUnlocked) {
  Fill(Data);
  // While this is set, ClearAll returns with nothing emptied and no event fired. The request is
  // not remembered either: after unlocking, the test has to call it again.
  Data.Locked = true;
  Events = 0;
  Data.ClearAll();
  EXPECT_TRUE(EmptyVectors(Data).empty());
  EXPECT_EQ(Events, 0);

  Data.Locked = false;
  Data.ClearAll();
  EXPECT_EQ(EmptyVectors(Data).size(), AllNames(Data).size() - Coefficients.size());
  EXPECT_EQ(Events, 8);
}

TEST_F(CalDataTest, SelectionSettersClampPortsAndFireOnlyOnAChange) {
  struct Case {
    const char* name;
    // The setter and the field it writes are held as member pointers, so one loop can drive all
    // six port selections through the same steps.
    void (TCalData::*set)(int);
    int TCalData::*field;
  } ports[] = {
      {"PortRefl", &TCalData::SetPortRefl, &TCalData::PortRefl},
      {"PortTrans", &TCalData::SetPortTrans, &TCalData::PortTrans},
      {"VMCPort", &TCalData::SetVMCPort, &TCalData::VMCPort},
      {"PowerCalPort", &TCalData::SetPowerCalPort, &TCalData::PowerCalPort},
      {"RcvCalPort", &TCalData::SetRcvCalPort, &TCalData::RcvCalPort},
      {"RcvSourcePort", &TCalData::SetRcvSourcePort, &TCalData::RcvSourcePort},
  };
  for (const Case& c : ports) {
    SCOPED_TRACE(c.name);
    // Each step: the value given, the value stored, whether it fired.
    const struct {
      // From 0 the steps store 1, 1, 0, 0, 1, 0, 0 and fire on the first, third, fifth and sixth.
      // Values above 1 become 1 and negative ones become 0.
      int given, stored;
    } steps[] = {{7, 1}, {7, 1}, {-1, 0}, {-1, 0}, {5, 1}, {-3, 0}, {0, 0}};
    for (const auto& step : steps) {
      // The expected event depends on the value stored before, not on the step alone:
      // RcvSourcePort starts at 1, so its first step, 7 clamped to 1, changes nothing and must
      // stay silent.
      const int before = Data.*c.field;
      Events = 0;
      (Data.*c.set)(step.given);
      EXPECT_EQ(Data.*c.field, step.stored) << step.given;
      EXPECT_EQ(Events, before != step.stored ? 1 : 0) << step.given;
    }
  }

  // These steps build on each other and must run in this order. The LO comparison is relative:
  // from 1e9 a change of about 0.0001 is within 1e-12 and is ignored, while about 0.01 is beyond
  // it and is stored.
  const struct {
    const char* name;
    std::function<void(TCalData&)> set;
    int events;
  } others[] = {
      {"LO 1e9", [](TCalData& d) { d.SetVMCLOFrequency(1e9); }, 1},
      {"LO within 1e-12", [](TCalData& d) { d.SetVMCLOFrequency(1e9 * (1 + 1e-13)); }, 0},
      {"LO beyond 1e-12", [](TCalData& d) { d.SetVMCLOFrequency(1e9 * (1 + 1e-11)); }, 1},
      {"IF relation 5, not clamped", [](TCalData& d) { d.SetVMCIFFrequency(5); }, 1},
      {"IF relation again", [](TCalData& d) { d.SetVMCIFFrequency(5); }, 0},
      {"setup option off", [](TCalData& d) { d.SetVMCSetupOption(false); }, 1},
      {"setup option off again", [](TCalData& d) { d.SetVMCSetupOption(false); }, 0},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.name);
    Events = 0;
    c.set(Data);
    EXPECT_EQ(Events, c.events);
  }
  // The value is stored as given, without rounding to the tolerance.
  EXPECT_EQ(Data.VMCLOFrequency, 1e9 * (1 + 1e-11));
  EXPECT_EQ(Data.VMCIFFrequency, 5);
  EXPECT_FALSE(Data.VMCSetupOption);
}

TEST_F(CalDataTest, VectorAccessReachesItsFieldAndRefusesIndexesOutsideTheTwoPorts) {
  using TOne = std::function<const void*(TCalData&, int)>;
  // Both functions return an address, so equality shows that the getter hands out the field itself
  // and not a copy or a neighbouring field.
  const struct {
    const char* name;
    TOne get, field;
  } single[] = {
      {"LoadData", [](TCalData& d, int i) { return &d.GetLoadData(i); }, [](TCalData& d, int i) { return &d.LoadData[i]; }},
      {"OpenData", [](TCalData& d, int i) { return &d.GetOpenData(i); }, [](TCalData& d, int i) { return &d.OpenData[i]; }},
      {"ShortData", [](TCalData& d, int i) { return &d.GetShortData(i); },
       [](TCalData& d, int i) { return &d.ShortData[i]; }},
      {"ThruTransData", [](TCalData& d, int i) { return &d.GetThruTransData(i); },
       [](TCalData& d, int i) { return &d.ThruTransData[i]; }},
      {"ThruMatchData", [](TCalData& d, int i) { return &d.GetThruMatchData(i); },
       [](TCalData& d, int i) { return &d.ThruMatchData[i]; }},
      {"IsolationData", [](TCalData& d, int i) { return &d.GetIsolationData(i); },
       [](TCalData& d, int i) { return &d.IsolationData[i]; }},
      {"CoefES", [](TCalData& d, int i) { return &d.GetCoefES(i); }, [](TCalData& d, int i) { return &d.CoefES[i]; }},
      {"CoefER", [](TCalData& d, int i) { return &d.GetCoefER(i); }, [](TCalData& d, int i) { return &d.CoefER[i]; }},
      {"CoefED", [](TCalData& d, int i) { return &d.GetCoefED(i); }, [](TCalData& d, int i) { return &d.CoefED[i]; }},
      {"CoefET", [](TCalData& d, int i) { return &d.GetCoefET(i); }, [](TCalData& d, int i) { return &d.CoefET[i]; }},
      {"CoefEL", [](TCalData& d, int i) { return &d.GetCoefEL(i); }, [](TCalData& d, int i) { return &d.CoefEL[i]; }},
      {"CoefEX", [](TCalData& d, int i) { return &d.GetCoefEX(i); }, [](TCalData& d, int i) { return &d.CoefEX[i]; }},
  };
  using TTwo = std::function<const void*(TCalData&, int, int)>;
  const struct {
    const char* name;
    TTwo get, field;
  } pairs[] = {
      {"SMCLoadData", [](TCalData& d, int p, int f) { return &d.GetSMCLoadData(p, f); },
       [](TCalData& d, int p, int f) { return &d.SMCLoadData[p][f]; }},
      {"SMCOpenData", [](TCalData& d, int p, int f) { return &d.GetSMCOpenData(p, f); },
       [](TCalData& d, int p, int f) { return &d.SMCOpenData[p][f]; }},
      {"SMCShortData", [](TCalData& d, int p, int f) { return &d.GetSMCShortData(p, f); },
       [](TCalData& d, int p, int f) { return &d.SMCShortData[p][f]; }},
      {"SMCThruTransData", [](TCalData& d, int p, int f) { return &d.GetSMCThruTransData(p, f); },
       [](TCalData& d, int p, int f) { return &d.SMCThruTransData[p][f]; }},
      {"SMCThruMatchData", [](TCalData& d, int p, int f) { return &d.GetSMCThruMatchData(p, f); },
       [](TCalData& d, int p, int f) { return &d.SMCThruMatchData[p][f]; }},
      {"SMCPowerData", [](TCalData& d, int p, int f) { return &d.GetSMCPowerData(p, f); },
       [](TCalData& d, int p, int f) { return &d.SMCPowerData[p][f]; }},
      {"SMCReflData", [](TCalData& d, int p, int f) { return &d.GetSMCReflData(p, f); },
       [](TCalData& d, int p, int f) { return &d.SMCReflData[p][f]; }},
      {"SMCRefRcvData", [](TCalData& d, int p, int f) { return &d.GetSMCRefRcvData(p, f); },
       [](TCalData& d, int p, int f) { return &d.SMCRefRcvData[p][f]; }},
  };
  // A refused index surfaces as command error 200, the same for getters and clears.
  auto expectRefused = [](const std::function<void()>& call) { ExpectCommandError(call, 200, "Execution Error"); };
  for (const auto& c : single) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(c.get(Data, i), c.field(Data, i)) << i;
    // The first index below and the first above the valid range 0 to 1.
    for (int i : {-1, 2}) expectRefused([&] { c.get(Data, i); });
  }
  for (const auto& c : pairs) {
    SCOPED_TRACE(c.name);
    for (int p = 0; p < 2; ++p)
      for (int f = 0; f < 2; ++f) EXPECT_EQ(c.get(Data, p, f), c.field(Data, p, f)) << p << f;
    // Each pair has just one bad index, so a check that looked at only one of the two would be
    // caught. The captures p = p and f = f copy the structured bindings into ordinary variables,
    // because capturing a binding directly is not accepted before C++20.
    for (auto [p, f] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {1, 2}}) expectRefused([&, p = p, f = f] { c.get(Data, p, f); });
  }

  // The clears of one port refuse the same indexes and leave everything as it was.
  Fill(Data);
  Events = 0;
  // The eight clears that take a port. Everything is filled beforehand, so a clear that emptied
  // something before checking its index would show up below.
  const std::function<void(int)> clears[] = {
      [this](int p) { Data.ClearResponseShort(p); }, [this](int p) { Data.ClearResponseOpen(p); },
      [this](int p) { Data.ClearOnePort(p); },       [this](int p) { Data.ClearResponseThru(p); },
      [this](int p) { Data.ClearOnePath(p); },       [this](int p) { Data.ClearVectorMixer(p); },
      [this](int p) { Data.ClearPowerCal(p); },      [this](int p) { Data.ClearReceiverCal(p); },
  };
  for (const auto& clear : clears)
    for (int p : {-1, 2}) expectRefused([&] { clear(p); });
  EXPECT_TRUE(EmptyVectors(Data).empty());
  EXPECT_EQ(Events, 0);
}

TEST_F(CalDataTest, StateWritesChangedSelectionsInOrderThenBothLossTables) {
  // With everything at its default not even the section header is written.
  EXPECT_EQ(Saved(Data), "");

  SetSelections(Data);
  // A new point starts at frequency 300000 and loss 0, as the expected text for the first table
  // shows.
  Data.LossCompen[0]->InsertPoint(0);
  Data.LossCompen[1]->InsertPoint(0);
  Data.LossCompen[1]->SetFrequency(0, 2e9);
  Data.LossCompen[1]->SetLoss(0, -1.25);
  Data.LossCompen[1]->SetEnabled(true);
  // Each loss table gets a section of its own, nested under the channel's name with a backslash.
  // The second table's enabled switch is on, yet no key for it appears: the switch is not part of
  // the saved state.
  EXPECT_EQ(Saved(Data),
            "[Channel0]\n"
            "PortRefl=1\nPortTrans=1\nVMCPort=1\nVMCLOFrequency=1000000000\nVMCIFFrequency=2\n"
            "VMCSetupOption=0\nPowerCalPort=1\nRcvCalPort=1\nRcvSourcePort=0\n\n"
            "[Channel0\\LossCompen[0]]\nCount=1\nFrequency[0]=300000\nLoss[0]=0\n\n"
            "[Channel0\\LossCompen[1]]\nCount=1\nFrequency[0]=2000000000\nLoss[0]=-1.25\n\n");

  // A single non-default selection writes only its own key.
  TCalData other;
  other.SetVMCSetupOption(false);
  TFastIni ini("");
  other.SaveToIni(&ini, "Channel5");
  EXPECT_EQ(ini.GetStrings(), (TStrings{"[Channel5]", "VMCSetupOption=0", ""}));
}

TEST_F(CalDataTest, StateRoundTripIsByteIdenticalAndKeepsTheSwitches) {
  SetSelections(Data);
  for (int p = 0; p < 2; ++p) {
    TLossCompen& table = *Data.LossCompen[p];
    for (int i = 0; i < 3; ++i) {
      table.InsertPoint(i);
      table.SetFrequency(i + 1, 1.23456789e8 * (i + 1) + p);
      table.SetLoss(i + 1, -0.1 * (i + 1) - p / 3.0);
    }
  }
  TFastIni ini("");
  Data.SaveToIni(&ini, "Channel7");

  TCalData copy;
  // Switched on before loading to show that LoadFromIni leaves the switch alone, as the text has
  // no key that could set it.
  copy.LossCompen[0]->SetEnabled(true);
  copy.LoadFromIni(&ini, "Channel7");
  EXPECT_TRUE(copy.LossCompen[0]->Enabled);
  EXPECT_FALSE(copy.LossCompen[1]->Enabled);
  TFastIni again("");
  copy.SaveToIni(&again, "Channel7");
  // Saving what was loaded must give the same lines, so no digits may be lost or added on the way
  // through text.
  EXPECT_EQ(again.GetStrings(), ini.GetStrings());
  for (int p = 0; p < 2; ++p) {
    // Compared exactly, without a tolerance: each number must read back as the very same double.
    EXPECT_EQ(copy.LossCompen[p]->Frequencies(), Data.LossCompen[p]->Frequencies());
    EXPECT_EQ(copy.LossCompen[p]->Losses(), Data.LossCompen[p]->Losses());
  }
}

TEST_F(CalDataTest, LoadingGoesThroughTheSettersWithTheTablesDefaults) {
  struct Case {
    const char* name;
    // Prepares the object before its event handler is attached, so these changes are not counted
    // in events.
    std::function<void(TCalData&)> before;
    std::string section;
    std::string savedAfter;
    // Counts real changes only. In the first case PortRefl goes from 0 to 1 and the missing
    // PortTrans from 1 back to 0, giving 2. In the third, all nine selections return to their
    // defaults. The byte case stores 258 as 2, which is 258 less 256. In the last, PortRefl=0 is
    // already the default, so the single event comes from the emptied table.
    int events;
  } cases[] = {
      {"missing PortTrans over 1", [](TCalData& d) { d.SetPortTrans(1); }, "[C]\nPortRefl=1\n", "[C]\nPortRefl=1\n\n",
       2},
      {"missing RcvSourcePort over 0", [](TCalData& d) { d.SetRcvSourcePort(0); }, "[C]\n", "", 1},
      {"no section over every selection", [](TCalData& d) { SetSelections(d); }, "", "", 9},
      {"ports clamped", [](TCalData&) {}, "[C]\nPortRefl=5\nRcvSourcePort=-3\nPowerCalPort=1\n",
       "[C]\nPortRefl=1\nPowerCalPort=1\nRcvSourcePort=0\n\n", 3},
      {"IF relation kept as a byte", [](TCalData&) {}, "[C]\nVMCIFFrequency=258\n", "[C]\nVMCIFFrequency=2\n\n", 1},
      {"unreadable values give defaults", [](TCalData& d) { d.SetVMCLOFrequency(5e8); },
       "[C]\nVMCLOFrequency=abc\nVMCPort=x\n", "", 1},
      {"loss tables emptied", [](TCalData& d) { d.LossCompen[1]->InsertPoint(0); }, "[C]\nPortRefl=0\n", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCalData data;
    c.before(data);
    int events = 0;
    data.OnChange = [&events](TObject*) { ++events; };
    TFastIni ini("");
    TStrings lines;
    std::string line;
    // Splits the text into lines. A line is handed on only at its "\n", so each section text has
    // to end with one.
    for (char ch : c.section) {
      if (ch == '\n') {
        // Moves the finished line out and leaves an empty string for the next one.
        lines.push_back(std::exchange(line, ""));
      } else {
        line += ch;
      }
    }
    ini.SetStrings(lines);
    data.LoadFromIni(&ini, "C");
    // The text follows the fixed order of saving, not that of the input: in the clamped case
    // PowerCalPort comes before RcvSourcePort.
    EXPECT_EQ(Saved(data, "C"), c.savedAfter);
    EXPECT_EQ(events, c.events);
  }
}

TEST_F(CalDataTest, LossTableChangesReachTheOwnersEvent) {
  // The tables have no handler set here; their changes arrive through the owner's OnChange, with
  // the owner as sender.
  Data.LossCompen[1]->InsertPoint(0);
  EXPECT_EQ(Events, 1);
  Data.LossCompen[0]->SetEnabled(true);
  EXPECT_EQ(Events, 2);
  Data.LossCompen[1]->SetLoss(0, 3);
  EXPECT_EQ(Events, 3);
  TFastIni empty("");
  Data.LossCompen[0]->LoadFromIni(&empty, "none");
  EXPECT_EQ(Events, 3);  // an empty table stays empty: nothing changed
}

// A second implementation of the base class that does nothing, needed to give CalDataOf an object
// that is not a TCalData.
class ForeignCalData : public TCalDataBase {
 public:
  void ClearAll() override {}
  void SaveToIni(TCustomIniFile*, const std::string&) const override {}
  void LoadFromIni(const TCustomIniFile*, const std::string&) override {}
};

TEST(CalDataFactoryTest, ChannelsGetTheRealDataOnlyThroughTheInstalledFactory) {
  // Holds only while nothing in the process has installed the factory, so it must come before the
  // install below.
  EXPECT_THROW(CreateCalData(), std::logic_error);

  InstallCalDataFactory();
  std::unique_ptr<TCalDataBase> made = CreateCalData();
  TCalData& data = CalDataOf(*made);
  // CalDataOf gives the same object under its real type, and ownership stays with made.
  EXPECT_EQ(&data, made.get());
  EXPECT_EQ(data.RcvSourcePort, 1);
  EXPECT_TRUE(data.VMCSetupOption);
  // The temporary lives until the end of the statement, so both objects exist at once and
  // different addresses prove that each call makes a new one.
  EXPECT_NE(CreateCalData().get(), made.get());

  ForeignCalData foreign;
  EXPECT_THROW(CalDataOf(foreign), std::logic_error);
}

}  // namespace
