/*
 * Checks how a scan range turns the replies of its two ports into corrected S-parameters and
 * receiver values, and how its settings and tables steer that. Most tests set a measurement mask,
 * install tables, store replies and then read the points or the lists of updated points, which a
 * notification hands on and empties. Range comes from the fixture with three points at 1, 2 and 3
 * GHz, and Flags collects its change notifications, so tests clear Flags just before the step they
 * watch. Ports are counted from 0 in calls, and path k runs from source port k / 2 to receiver
 * port k % 2.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Lang.h"
#include "engine/CalKitsBase.h"
#include "tests/support/ScanRangeFixture.h"

namespace {

constexpr TCalType F1 = TCalType::FullOnePort;
constexpr TCalType OP = TCalType::OnePathTwoPort;
constexpr TCalType F2 = TCalType::FullTwoPort;
constexpr TCalType RT = TCalType::ResponseThru;

// --- Pass sets and fixture modes ----------------------------------------------------------

struct TModeCase {
  const char* Name;
  TMeasureMask Mask;
  // Switches the range to its offset state, in which the passes use other bits and the fixture
  // modes stay zero.
  bool Offset;
  // True gives the port 75 ohms, false 50, which equals the system impedance and so asks for no
  // conversion.
  bool Z0[2];
  bool Deemb[2];
  bool Emb[2];
  // Installs full two-port tables on all four paths.
  bool FullTwoPortCal;
  // Expected pass bits for each source port. A plain measurement uses bit 1. In the offset state
  // bit 2 stands for the reflection and reference pass and bit 4 for the transmission pass, so S21
  // needs 6 on port 1.
  std::uint32_t Passes[2];
  // Expected fixture modes: bit 1 for the first port, bit 2 for the second, 3 for both and 0 for
  // none.
  std::uint8_t ZMode, DMode, EMode;
  // Whether the results need the replies of both ports.
  bool Full;
};

// A fixture on the port whose reflection is the only S-parameter measured needs just that port's
// reply. As soon as the other port is involved, by a transmission, by its own fixture or by a full
// two-port calibration, both ports must be measured and an active conversion covers both. So S11
// with an impedance on port 1 gives passes {1, 0} and mode 1, and adding S21 gives {1, 1} and mode
// 3. Receivers alone never ask for the second port, even under a full two-port calibration.
TEST_F(ScanRangeTest, PassSetsModesAndFullTwoPortFollowTheMaskAndTheCorrections) {
  using namespace Measure;
  const TModeCase cases[] = {
      {"S11, Z0 on port 1", S11, false, {true, false}, {}, {}, false, {1, 0}, 1, 0, 0, false},
      {"S11 and S21, Z0 on port 1", S11 | S21, false, {true, false}, {}, {}, false, {1, 1}, 3, 0, 0, true},
      {"S11 under F2", S11, false, {}, {}, {}, true, {1, 1}, 0, 0, 0, true},
      {"S22, Z0 on port 2", S22, false, {false, true}, {}, {}, false, {0, 1}, 2, 0, 0, false},
      {"S22, Z0 on port 1", S22, false, {true, false}, {}, {}, false, {1, 1}, 3, 0, 0, true},
      {"S11, Z0 port 1 under F2", S11, false, {true, false}, {}, {}, true, {1, 1}, 3, 0, 0, true},
      {"S11, de-embedding port 1, embedding port 2", S11, false, {}, {true, false}, {false, true}, false, {1, 1}, 0, 3, 3, true},
      {"S22, de-embedding port 2", S22, false, {}, {false, true}, {}, false, {0, 1}, 0, 2, 0, false},
      {"S11 and S22, nothing", S11 | S22, false, {}, {}, {}, false, {1, 1}, 0, 0, 0, false},
      {"S21 alone", S21, false, {}, {}, {}, false, {1, 0}, 0, 0, 0, false},
      {"S12 alone", S12, false, {}, {}, {}, false, {0, 1}, 0, 0, 0, false},
      {"A(2) alone", A2, false, {}, {}, {}, false, {0, 1}, 0, 0, 0, false},
      {"R1 and B(1)", R1 | B1, false, {}, {}, {}, false, {1, 0}, 0, 0, 0, false},
      {"S11 and B(2)", S11 | B2, false, {}, {}, {}, false, {1, 1}, 0, 0, 0, false},
      {"receivers alone under F2", A1, false, {}, {}, {}, true, {1, 0}, 0, 0, 0, false},
      {"offset: S11", S11, true, {}, {}, {}, false, {2, 0}, 0, 0, 0, false},
      {"offset: S21", S21, true, {}, {}, {}, false, {6, 0}, 0, 0, 0, false},
      {"offset: S12", S12, true, {}, {}, {}, false, {0, 6}, 0, 0, 0, false},
      {"offset: S21 with Z0, no fixture modes", S21, true, {true, true}, {}, {}, false, {6, 0}, 0, 0, 0, false},
      {"offset: R1 and A(1)", R1 | A1, true, {}, {}, {}, false, {2, 0}, 0, 0, 0, false},
      {"offset: B(1)", B1, true, {}, {}, {}, false, {4, 0}, 0, 0, 0, false},
      {"offset: A(2) and R2", A2 | R2, true, {}, {}, {}, false, {0, 6}, 0, 0, 0, false},
      {"offset: B(2)", B2, true, {}, {}, {}, false, {0, 2}, 0, 0, 0, false},
  };
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRange();
    Range->BeginUpdate();
    Range->SetMeasureMask(c.Mask);
    Range->SetFOMState(c.Offset);
    // On in all cases, so the port values alone decide whether there is anything to convert.
    Range->SetZConvEnabled(true);
    for (int k = 0; k < 2; ++k) {
      Range->SetZConvValue(k, c.Z0[k] ? 75 : 50);
      // One frequency is enough for the flags set below to hold; with an empty network they would
      // stay off.
      Range->DeembNetwork[k].Frequencies = {1e9};
      Range->EmbNetwork[k].Frequencies = {1e9};
      Range->SetDeembEnabled(k, c.Deemb[k]);
      Range->SetEmbEnabled(k, c.Emb[k]);
    }
    Range->EndUpdate();
    // Installing a usable table also switches the correction on, so no separate call is needed.
    if (c.FullTwoPortCal)
      for (int k = 0; k < 4; ++k) Range->SetCorrRange(k, Path(F2));
    EXPECT_EQ(Range->GetPortPasses(0), c.Passes[0]);
    EXPECT_EQ(Range->GetPortPasses(1), c.Passes[1]);
    EXPECT_EQ(Range->ZConvMode, c.ZMode);
    EXPECT_EQ(Range->DeembMode, c.DMode);
    EXPECT_EQ(Range->EmbMode, c.EMode);
    EXPECT_EQ(Range->FullTwoPort != 0, c.Full);
  }
}

// With S21 in the mask both ports take part, so 75 ohms against a system impedance of 50 gives
// mode 3. Once the system impedance is 75 as well, nothing is left to convert, and port 2 is no
// longer measured.
TEST_F(ScanRangeTest, PortImpedanceEqualToTheSystemImpedanceNeedsNoConversion) {
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  Range->SetZConvEnabled(true);
  Range->SetZConvValue(0, 75);
  Range->SetZConvValue(1, 75);
  EXPECT_EQ(Range->ZConvMode, 3);
  // The system impedance is read at every use: the store's change shows at the next one.
  auto* kits = TAppContext::Instance().Install(std::make_unique<TCalKitsDMBase>());
  // A direct write to the field; the next call on the range is what makes the change show.
  kits->SystemZ0 = 75;
  // No table is installed, so this corrects nothing by itself; it makes the range work out its
  // modes again.
  Range->SetCorrectionEnabled(true);
  EXPECT_EQ(Range->ZConvMode, 0);
  EXPECT_EQ(Range->FullTwoPort, 0);
  EXPECT_EQ(Range->GetPortPasses(1), 0u);
}

// Correcting a transmission also takes the reflection at the far port. With valid transmission
// terms, S21 therefore needs both passes on port 1 and in addition pass 2 on port 2, which the
// mask alone would not ask for.
TEST_F(ScanRangeTest, OffsetPassesIncludeTheOtherPortWhenTheTransmissionIsCorrected) {
  Range->SetMeasureMask(Measure::S21 | Measure::S12);
  Range->SetFOMState(true);
  EXPECT_EQ(Range->GetPortPasses(0), 6u);
  EXPECT_EQ(Range->GetPortPasses(1), 6u);
  for (int port = 0; port < 2; ++port) {
    TOwned<TFOMCorrRange> range = MakeOwned<TFOMCorrRange>(Range->SweepView());
    // Without this flag the table corrects reflections only, and the far port would not be added.
    range->TransmissionValid = 1;
    Range->SetFOMCorrRange(port, std::move(range));
  }
  Range->SetMeasureMask(Measure::S21);
  EXPECT_EQ(Range->GetPortPasses(0), 6u);
  EXPECT_EQ(Range->GetPortPasses(1), 2u);
  Range->SetMeasureMask(Measure::S12);
  EXPECT_EQ(Range->GetPortPasses(0), 2u);
  EXPECT_EQ(Range->GetPortPasses(1), 6u);
}

// --- Stores and update lists --------------------------------------------------------------

TEST_F(ScanRangeTest, UpdateListsFollowTheSourcePortAndFullTwoPort) {
  // The mask has no bit for R2, yet UpdatedR2 is expected to hold point 1 after the reply of port
  // 2. The reference of a port is announced with its S-parameters.
  Range->SetMeasureMask(Measure::S11 | Measure::S21 | Measure::S12 | Measure::S22 | Measure::R1 | Measure::A1 |
                        Measure::B2);
  StorePort1(0, {0.5, 0}, {0.1, 0});
  StorePort2(1, {0.2, 0}, {0.3, 0});
  EXPECT_EQ(Range->UpdatedS11, std::vector<int>{0});
  EXPECT_EQ(Range->UpdatedS21, std::vector<int>{0});
  EXPECT_EQ(Range->UpdatedS12, std::vector<int>{1});
  EXPECT_EQ(Range->UpdatedS22, std::vector<int>{1});
  EXPECT_EQ(Range->UpdatedR1, std::vector<int>{0});
  EXPECT_EQ(Range->UpdatedR2, std::vector<int>{1});
  EXPECT_EQ(Range->GetUpdatedPoints(MeasParam::A, 0), std::vector<int>{0});
  EXPECT_EQ(Range->GetUpdatedPoints(MeasParam::B, 1), std::vector<int>{1});

  // Full two-port: the port-1 reply announces nothing, the port-2 reply all four.
  bool redraw = false;
  // Empties the lists, so the checks below see only what the next two replies add.
  Range->NotifyPointsUpdated(redraw);
  for (int k = 0; k < 4; ++k) Range->SetCorrRange(k, Path(F2));
  ASSERT_EQ(Range->FullTwoPort, 1);
  // A full two-port correction needs all four measured values for each of its results, so nothing
  // can be announced while half of them are missing. The reference receiver does not depend on the
  // other port and is announced at once.
  StorePort1(2, {0.5, 0}, {0.1, 0});
  for (TMeasParam s : {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22})
    EXPECT_TRUE(Range->GetUpdatedPoints(s, 0).empty()) << s;
  EXPECT_EQ(Range->UpdatedR1, std::vector<int>{2});
  StorePort2(2, {0.2, 0}, {0.3, 0});
  for (TMeasParam s : {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22})
    EXPECT_EQ(Range->GetUpdatedPoints(s, 0), std::vector<int>{2}) << s;
}

// The reply carries 0.5 for both uses, but only the receiver is in the mask, so S11 stays zero and
// its list stays empty.
TEST_F(ScanRangeTest, WithoutSParametersInTheMaskOnlyTheReceiversAreStored) {
  Range->SetMeasureMask(Measure::A1);
  StorePort1(0, {0.5, 0}, {0.1, 0});
  EXPECT_EQ(Point(0).S11, TComplex());
  EXPECT_TRUE(Range->UpdatedS11.empty());
  EXPECT_EQ(Range->GetAbsoluteValue(MeasParam::A, 0, 0), 0.5);
}

// The handler for points runs first and still sees the three entries. A redraw follows because
// that handler asked for one, and the lists are empty when the call returns.
TEST_F(ScanRangeTest, NotificationsFireInOrderAndEmptyTheListsKeepingTheirStorage) {
  Range->SetMeasureMask(Measure::S11 | Measure::R1 | Measure::A1 | Measure::B1);
  std::vector<std::string> log;
  Range->OnPointsUpdated = [&](bool& redraw) {
    log.push_back("points " + std::to_string(Range->UpdatedS11.size()));
    redraw = true;
  };
  // Leaves the redraw argument alone, so the end of the sweep adds no second redraw to the log.
  Range->OnSweepDone = [&](bool&) { log.push_back("done"); };
  Range->OnRedraw = [&](TObject* sender) {
    EXPECT_EQ(sender, Range);
    log.push_back("redraw");
  };
  for (int i = 0; i < 3; ++i) StorePort1(i, {0.5, 0}, {0.1, 0});
  // Puts an entry in a list that the port replies do not fill, so its emptying is tested too.
  Range->SetPowerSensorReading(1, 2, 1e-3);
  const std::size_t capacity = Range->UpdatedS11.capacity();
  bool redraw = false;
  Range->NotifyPointsUpdated(redraw);
  EXPECT_TRUE(redraw);
  for (TMeasParam code : {MeasParam::S11, MeasParam::S21, MeasParam::R1, MeasParam::A, MeasParam::B,
                          MeasParam::PowerSensor})
    for (int port = 0; port < 2; ++port) EXPECT_TRUE(Range->GetUpdatedPoints(code, port).empty()) << code;
  // The lists must be cleared, not replaced by new ones, so that the next sweep appends into
  // storage already allocated.
  EXPECT_EQ(Range->UpdatedS11.capacity(), capacity);
  redraw = false;
  Range->NotifySweepDone(redraw);
  EXPECT_EQ(log, (std::vector<std::string>{"points 3", "redraw", "done"}));
}

// An S-parameter is the reply divided by the reference, whereas an absolute value is the magnitude
// of the reply itself. Port 1 gives S11 = (0.5 + 0.1j) / 2 = 0.25 + 0.05j, and port 2 gives S12 =
// (0.3 + 0.4j) / 4 = 0.075 + 0.1j.
TEST_F(ScanRangeTest, ReadsGiveTheStoredValuesAndZeroForUnknownCodesOrPoints) {
  Range->SetMeasureMask(0x3FF);
  Range->StoreMeasuredPoint(0, 1, {0.5, 0.1}, {0.2, 0}, {2.0, 0});
  Range->StoreMeasuredPoint(1, 1, {0.3, 0.4}, {0.6, 0.8}, {4.0, 0});
  Range->SetPowerSensorReading(1, 1, 2e-3);
  const struct {
    TMeasParam Code;
    TComplex Value;
  } stored[] = {{MeasParam::S11, {0.25, 0.05}}, {MeasParam::S21, {0.1, 0}}, {MeasParam::S12, {0.075, 0.1}},
                {MeasParam::S22, {0.15, 0.2}}};
  for (const auto& s : stored) {
    EXPECT_NEAR(Range->GetSParameter(s.Code, 1)->Re, s.Value.Re, 1e-15) << s.Code;
    EXPECT_NEAR(Range->GetSParameter(s.Code, 1)->Im, s.Value.Im, 1e-15) << s.Code;
  }
  EXPECT_DOUBLE_EQ(Range->GetAbsoluteValue(MeasParam::R1, 0, 1), 2.0);
  // The code of a reference already names its port, so the port argument of 0 does not matter
  // here.
  EXPECT_DOUBLE_EQ(Range->GetAbsoluteValue(MeasParam::R2, 0, 1), 4.0);
  // The magnitude of 0.3 + 0.4j, not divided by the reference of 4.
  EXPECT_DOUBLE_EQ(Range->GetAbsoluteValue(MeasParam::A, 1, 1), 0.5);
  EXPECT_DOUBLE_EQ(Range->GetAbsoluteValue(MeasParam::B, 0, 1), 0.2);
  EXPECT_DOUBLE_EQ(Range->GetAbsoluteValue(MeasParam::PowerSensor, 1, 1), 2e-3);
  // A sensor value that was never stored reads as this tiny number, not as zero.
  EXPECT_DOUBLE_EQ(Range->GetAbsoluteValue(MeasParam::PowerSensor, 0, 1), 1e-23);

  // Unknown codes and points yield the address of a shared zero, so a caller can read through the
  // pointer without testing it. Point 3 is the first one past the list.
  EXPECT_EQ(Range->GetSParameter(4, 1), &TScanRange::ComplexZero);
  EXPECT_EQ(Range->GetSParameter(MeasParam::R1, 1), &TScanRange::ComplexZero);
  EXPECT_EQ(Range->GetSParameter(MeasParam::S11, 3), &TScanRange::ComplexZero);
  EXPECT_EQ(Range->GetAbsoluteValue(260, 0, 1), 0);
  EXPECT_EQ(Range->GetAbsoluteValue(MeasParam::A, 2, 1), 0);
  // The update lists follow the same rule, with one shared empty list.
  EXPECT_EQ(&Range->GetUpdatedPoints(7, 0), &TScanRange::EmptyList());
  EXPECT_EQ(&Range->GetUpdatedPoints(MeasParam::A, -1), &TScanRange::EmptyList());
  EXPECT_EQ(TScanRange::ImaginaryUnit, TComplex(0, 1));

  // The block copy reads what the single reads give, point for point, in the list's order
  // (repeats included), with the zero for unknown codes and points outside the list.
  const std::vector<int> points = {1, 0, 3, 1, -1, 2};
  for (TMeasParam code : {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22, 4, MeasParam::R1}) {
    // Each value goes to the slot of its point's index, not to its place in the list of points.
    // Since the list contains -1 and 3, the buffer has five slots and is passed from its second
    // one. The sevens would show a slot that was never written.
    std::vector<TComplex> byIndex(5, TComplex(7, 7));
    Range->CopySParameter(code, points, byIndex.data() + 1);
    for (int i : {-1, 0, 1, 2, 3}) EXPECT_EQ(byIndex[i + 1], *Range->GetSParameter(code, i)) << code << " at " << i;
  }
}

// Stores with a bad point or port are dropped without an exception, unlike the setters that take a
// port, and leave nothing in the update lists. An index left in a list would lead its readers to a
// point that does not exist.
TEST_F(ScanRangeTest, StoresOutsideTheListOrForAnUnknownPortAreIgnored) {
  Range->SetMeasureMask(0x3FF);
  for (int point : {-1, 3, 1000}) {
    Range->StoreMeasuredPoint(0, point, {1, 0}, {1, 0}, {1, 0});
    Range->StoreFOMReflection(1, point, {1, 0}, {1, 0}, {1, 0});
    Range->StoreFOMTransmission(0, point, {1, 0}, {1, 0});
    Range->SetPowerSensorReading(0, point, 1);
  }
  // Here the point is valid and only the port is wrong.
  Range->StoreMeasuredPoint(2, 0, {1, 0}, {1, 0}, {1, 0});
  Range->SetPowerSensorReading(-1, 0, 1);
  for (TMeasParam code : {MeasParam::S11, MeasParam::S22, MeasParam::R1, MeasParam::A, MeasParam::PowerSensor})
    for (int port = 0; port < 2; ++port) EXPECT_TRUE(Range->GetUpdatedPoints(code, port).empty()) << code;
}

// Slot 0 corrects receiver A for both source ports, slot 1 receiver B. The factor at point 2 is 2
// + 2 = 4, so A becomes 6 / 4 = 1.5 from port 1 and 8 / 4 = 2 from port 2, while B keeps its 3.
TEST_F(ScanRangeTest, ReceiverCorrectionDividesTheAbsoluteValuesOfItsReceiver) {
  Range->SetMeasureMask(Measure::A1 | Measure::B1 | Measure::A2);
  TOwned<TRcvCorrRange> a = MakeOwned<TRcvCorrRange>(Range->SweepView());
  for (int i = 0; i < 3; ++i) a->Point(i).Value = 2.0 + i;
  Range->SetRcvCorrRange(0, std::move(a));
  EXPECT_TRUE(Range->GetRcvCorrEnabled(0));
  EXPECT_TRUE(Range->IsReceiverCorrected(MeasParam::A));
  EXPECT_FALSE(Range->IsReceiverCorrected(MeasParam::B));
  Range->StoreMeasuredPoint(0, 2, {6, 0}, {3, 0}, {1, 0});
  Range->StoreMeasuredPoint(1, 2, {8, 0}, {1, 0}, {1, 0});
  EXPECT_DOUBLE_EQ(Point(2).AValue[0], 1.5);
  EXPECT_DOUBLE_EQ(Point(2).AValue[1], 2.0);
  EXPECT_DOUBLE_EQ(Point(2).BValue[0], 3.0);
  Range->SetRcvCorrEnabled(0, false);
  // The division happens when a reply is stored, so the reply is stored again to see the effect of
  // the switch.
  Range->StoreMeasuredPoint(0, 2, {6, 0}, {3, 0}, {1, 0});
  EXPECT_DOUBLE_EQ(Point(2).AValue[0], 6.0);
}

// --- Setters ------------------------------------------------------------------------------

TEST_F(ScanRangeTest, SettersNotifyOnceOnAChangeAndNeverOnTheSameValue) {
  struct TSetter {
    const char* Name;
    std::function<void()> Set;
  };
  // The order matters: the entry for the loss port selects index 1, and the loss setters after it
  // write to that port. Each value differs from the default, or the first call would not count as
  // a change.
  const TSetter setters[] = {
      {"correction", [&] { Range->SetCorrectionEnabled(true); }},
      {"receiver correction", [&] { Range->SetRcvCorrEnabled(1, true); }},
      {"Z0 conversion", [&] { Range->SetZConvEnabled(true); }},
      {"Z0 value", [&] { Range->SetZConvValue(1, 75); }},
      {"port extensions", [&] { Range->SetPortExtensionsEnabled(true); }},
      {"extension", [&] { Range->SetPortExtension(1, 1e-10); }},
      {"loss port", [&] { Range->SetExtSelectPort(1); }},
      {"loss 1 on", [&] { Range->SetExtLoss1Enabled(true); }},
      {"loss 1", [&] { Range->SetExtLoss1(-1); }},
      {"loss 1 frequency", [&] { Range->SetExtFreq1(2e9); }},
      {"loss 2 on", [&] { Range->SetExtLoss2Enabled(true); }},
      {"loss 2", [&] { Range->SetExtLoss2(-2); }},
      {"loss 2 frequency", [&] { Range->SetExtFreq2(3e9); }},
      {"DC loss", [&] { Range->SetExtLossAtDC(-0.5); }},
      {"single point", [&] { Range->SetSinglePointMode(1, 2); }},
  };
  // The first call must notify exactly once, and the second, with the same value, must leave the
  // count at one.
  for (const TSetter& s : setters) {
    Flags.clear();
    s.Set();
    EXPECT_EQ(Flags, std::vector<TRangeChangeFlags>{RangeChange::Setting}) << s.Name;
    s.Set();
    EXPECT_EQ(Flags.size(), 1u) << s.Name << " again";
  }
  // The loss setters addressed port 2 only.
  EXPECT_EQ(Range->ExtLoss1[0], 0);
  EXPECT_EQ(Range->ExtLoss1[1], -1);
  // The getter reads the selected port, like the setters.
  EXPECT_EQ(Range->GetExtFreq2(), 3e9);
  EXPECT_EQ(Range->SinglePointPort, 1);
  EXPECT_EQ(Range->SinglePointIndex, 2);

  // Within the relative tolerance a value is the same.
  Flags.clear();
  // The comparison has to be relative: an extension is about 1e-10, so a fixed tolerance that
  // suits ohms would treat every extension as unchanged.
  Range->SetZConvValue(1, 75 * (1 + 1e-13));
  Range->SetPortExtension(1, 1e-10 * (1 - 1e-13));
  // A port that does not exist is ignored here without an exception, and the selection stays.
  Range->SetExtSelectPort(5);
  EXPECT_TRUE(Flags.empty());
  Range->ClearSinglePointMode();
  Range->ClearSinglePointMode();
  EXPECT_EQ(Flags, std::vector<TRangeChangeFlags>{RangeChange::Setting});
  EXPECT_EQ(Range->SinglePointMode, 0);
}

// The port is checked before anything is changed, so a refused call sends no notification.
// Installers refuse a wrong slot even when they are given nothing to install.
TEST_F(ScanRangeTest, PortSettersRefuseOtherPortsWithAnExecutionError) {
  const std::function<void()> calls[] = {
      [&] { Range->GetPowerCorrEnabled(2); },
      [&] { Range->SetPowerCorrEnabled(-1, true); },
      [&] { Range->GetRcvCorrEnabled(2); },
      [&] { Range->SetRcvCorrEnabled(2, true); },
      [&] { Range->GetPortExtension(-1); },
      [&] { Range->SetPortExtension(2, 1e-9); },
      [&] { Range->GetInterpolatedCorrRange(0, 2); },
      [&] { Range->GetInterpolatedCorrRange(2, 0); },
      [&] { Range->GetPowerCorrRange(2); },
      [&] { Range->SetZConvValue(2, 75); },
      [&] { Range->SetDeembEnabled(-1, true); },
      [&] { Range->SetEmbEnabled(2, true); },
      [&] { Range->SetCorrRange(4, Path(F1)); },
      [&] { Range->SetFOMCorrRange(2, {}); },
      [&] { Range->SetRcvCorrRange(-1, {}); },
      [&] { Range->SetPowerCorrRange(2, {}); },
  };
  // Numbers the calls for the messages, as the functions have no names to print.
  int i = 0;
  for (const auto& call : calls) {
    Flags.clear();
    try {
      call();
      // Records the failure and goes on, so one accepted call does not hide the others.
      ADD_FAILURE() << "call " << i << " accepted";
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, 200) << i;
      EXPECT_STREQ(e.what(), "Execution error") << i;
    }
    EXPECT_TRUE(Flags.empty()) << i;
    ++i;
  }
}

// The impedance is held between 1e-6 and 1e6. Infinity counts as too large and is cut to the upper
// limit, but NaN has no nearest limit and leaves the value alone. The loss setter, in contrast,
// ignores infinity.
TEST_F(ScanRangeTest, ImpedanceIsClampedAndNonFiniteValuesAreIgnored) {
  const struct {
    double In, Stored;
  } cases[] = {{0, 1e-6}, {-5, 1e-6}, {2e6, 1e6}, {std::numeric_limits<double>::infinity(), 1e6}, {75, 75}};
  for (const auto& c : cases) {
    Range->SetZConvValue(0, c.In);
    EXPECT_EQ(Range->ZConvValue[0], c.Stored) << c.In;
  }
  Flags.clear();
  Range->SetZConvValue(0, std::nan(""));
  Range->SetPortExtension(0, std::nan(""));
  Range->SetExtLoss1(std::numeric_limits<double>::infinity());
  // The last case of the loop left 75, and the NaN must not have replaced it.
  EXPECT_EQ(Range->ZConvValue[0], 75);
  EXPECT_EQ(Range->Extension[0], 0);
  EXPECT_EQ(Range->ExtLoss1[0], 0);
  EXPECT_TRUE(Flags.empty());
}

// Switching on a fixture without a network does nothing and raises no error, so the network has to
// be there first.
TEST_F(ScanRangeTest, FixtureFlagsStayOffWhileTheNetworkHasNoFrequency) {
  Range->SetDeembEnabled(0, true);
  Range->SetEmbEnabled(1, true);
  EXPECT_EQ(Range->DeembEnabled[0], 0);
  EXPECT_EQ(Range->EmbEnabled[1], 0);
  EXPECT_TRUE(Flags.empty());
  // Written directly and not through a setter, so the single notification expected below belongs
  // to the flag.
  Range->DeembNetwork[0].Frequencies = {1e9};
  Range->SetDeembEnabled(0, true);
  EXPECT_EQ(Range->DeembEnabled[0], 1);
  EXPECT_EQ(Flags, std::vector<TRangeChangeFlags>{RangeChange::Setting});
}

// --- Installers ---------------------------------------------------------------------------

TEST_F(ScanRangeTest, InstallingFreesTheOldCalibrationAsAGroup) {
  // Replacing a table frees the tables that belong to the same calibration, because they were
  // measured together and mean nothing apart. The type of the old table at the slot decides which:
  // one-path two-port takes the other path of its source port, full two-port all four paths, and
  // full one-port only itself. In the first case the new table on path 1 removes path 0, and paths
  // 2 and 3 stay.
  struct TCase {
    const char* Name;
    TCalType Old[4];  // RT marks an empty path below
    bool Present[4];
    // The slot that receives the new full one-port table.
    int Path;
    bool Left[4];  // the old paths still present afterwards (the new path aside)
  };
  const TCase cases[] = {
      {"OP of port 1, new on path 1", {OP, OP, F1, F1}, {true, true, true, true}, 1, {false, true, true, true}},
      {"OP of port 2, new on path 3", {F1, F1, OP, OP}, {true, true, true, true}, 3, {true, true, false, true}},
      {"F2, new on path 2", {F2, F2, F2, F2}, {true, true, true, true}, 2, {false, false, true, false}},
      {"F1, new on path 0", {F1, RT, RT, F1}, {true, true, true, true}, 0, {true, true, true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRange();
    // Filling an empty slot frees nothing; otherwise the four paths of a full two-port calibration
    // could not be installed one after another.
    for (int k = 0; k < 4; ++k)
      if (c.Present[k]) Range->SetCorrRange(k, Path(c.Old[k]));
    // Asking for the interpolated copies creates them, so that the checks below can tell whether
    // they go together with their tables.
    for (int k = 0; k < 4; ++k) ASSERT_NE(Range->GetInterpolatedCorrRange(k / 2, k % 2), nullptr);
    // Kept only to compare addresses. The range owns the table from the next statement on, and the
    // test must not delete it.
    TCorrRange* fresh = Path(F1).Release();
    Range->SetCorrRange(c.Path, TOwned<TCorrRange>(fresh));
    for (int k = 0; k < 4; ++k) {
      if (k == c.Path) {
        EXPECT_EQ(Range->CorrRange[k].get(), fresh);
        EXPECT_EQ(Range->InterpCorrRange[k].get(), nullptr) << "the old copy went with its range";
      } else {
        EXPECT_EQ(Range->CorrRange[k].get() != nullptr, c.Left[k]) << k;
        EXPECT_EQ(Range->InterpCorrRange[k].get() != nullptr, c.Left[k]) << k;
      }
    }
  }
}

// A table with a single point cannot be interpolated. It is installed but does not switch the
// correction on, and even with the correction on by hand the reply of 0.4 is stored unchanged.
TEST_F(ScanRangeTest, OnlyMonotoneTablesSwitchCorrectionOnAndAreApplied) {
  Range->SetMeasureMask(Measure::S11);
  // One point: never applied, no label.
  TOwned<TCorrRange> one = Table<TCorrRange>({2e9});
  one->Type = F1;
  one->Point(0).Term1 = {2, 0};
  Range->SetCorrRange(0, std::move(one));
  EXPECT_EQ(Range->CorrectionEnabled, 0);
  Range->SetCorrectionEnabled(true);
  EXPECT_FALSE(Range->IsPathCorrected(MeasParam::S11));
  StorePort1(1, {0.4, 0}, {0, 0});
  EXPECT_EQ(Point(1).S11, TComplex(0.4, 0));
  std::string label;
  Range->GetCorrectionLabel(0, 0, label, MeasParam::S11);
  EXPECT_EQ(label, "");

  Range->SetCorrectionEnabled(false);
  // With a tracking term of 2 and no directivity or source match, the correction is a plain
  // division: 0.4 / 2 = 0.2.
  Range->SetCorrRange(0, Path(F1, {{2, 0}, {}, {}}));
  EXPECT_EQ(Range->CorrectionEnabled, 1);
  EXPECT_TRUE(Range->IsPathCorrected(MeasParam::S11));
  // Stored again, since the correction is applied to a reply as it comes in and not to values
  // already held.
  StorePort1(1, {0.4, 0}, {0, 0});
  EXPECT_EQ(Point(1).S11, TComplex(0.2, 0));
  // Removing is installing nothing; nothing on an empty slot changes nothing.
  Flags.clear();
  // The first call removes the table and notifies; the second finds the slot empty and must stay
  // silent.
  Range->SetCorrRange(0, {});
  Range->SetCorrRange(0, {});
  EXPECT_EQ(Flags.size(), 1u);
  EXPECT_FALSE(Range->IsPathCorrected(MeasParam::S11));
}

// The tables of the two ports form a pair. The second install fills an empty slot and keeps the
// first table, but the third replaces one, so the other port's table must go as well.
TEST_F(ScanRangeTest, OffsetRangeReplacementFreesBothPorts) {
  Range->SetFOMCorrRange(0, MakeOwned<TFOMCorrRange>(Range->SweepView()));
  EXPECT_EQ(Range->CorrectionEnabled, 1);
  Range->SetFOMCorrRange(1, MakeOwned<TFOMCorrRange>(Range->SweepView()));
  ASSERT_TRUE(Range->FOMCorrRange[0] && Range->FOMCorrRange[1]);
  Range->SetFOMCorrRange(1, MakeOwned<TFOMCorrRange>(Range->SweepView()));
  EXPECT_FALSE(Range->FOMCorrRange[0]);
  EXPECT_TRUE(Range->FOMCorrRange[1]);
}

// The table holds 1 dB at 1 GHz and 3 dB at 3 GHz, so point 1 at 2 GHz gets 2 dB. These changes
// are announced as Powers and not as Setting, because the power of each point has to be worked out
// again.
TEST_F(ScanRangeTest, PowerCorrectionRebuildsThePointPowers) {
  TOwned<TPowerCorrRange> table = Table<TPowerCorrRange>({1e9, 3e9});
  table->Point(0).Value = 1;
  table->Point(1).Value = 3;
  Flags.clear();
  Range->SetPowerCorrRange(0, std::move(table));
  EXPECT_TRUE(Range->IsPowerCorrected(0));
  EXPECT_EQ(Flags, std::vector<TRangeChangeFlags>{RangeChange::Powers});
  EXPECT_DOUBLE_EQ(Range->GetPowerCorrection(0, 1), 2);
  EXPECT_EQ(Range->GetPowerCorrection(1, 1), 0);
  // Status 1 means that at least one point lies between table points.
  EXPECT_EQ(Range->GetPowerCorrStatus(0), 1);
  EXPECT_EQ(Range->GetPowerCorrStatus(1), 0) << "no range";
  // The powers were rebuilt with the correction: the fixed power plus 1, 2 and 3 dB.
  for (int i = 0; i < 3; ++i)
    EXPECT_DOUBLE_EQ(Range->GetPortPointPower(0, i), Range->FixedPower + 1 + i) << i;

  Flags.clear();
  Range->SetPowerCorrEnabled(0, false);
  EXPECT_EQ(Flags, std::vector<TRangeChangeFlags>{RangeChange::Powers});
  EXPECT_FALSE(Range->IsPowerCorrected(0));
  EXPECT_EQ(Range->GetPowerCorrection(0, 1), 0);
  // A table extending past the sweep reports extrapolation after the next rebuild.
  Range->SetPowerCorrEnabled(0, true);
  EXPECT_EQ(Range->GetPowerCorrStatus(0), 1);
  // The sweep now starts at 0.5 GHz, below the table's first frequency of 1 GHz, so its first
  // point is extrapolated and the status becomes 3.
  Sweep(0.5e9, 3e9, 3);
  EXPECT_EQ(Range->GetPowerCorrStatus(0), 3);
}

// --- Interpolated copies ------------------------------------------------------------------

TEST_F(ScanRangeTest, CopiesReportTheirInterpolationAndFollowTheSweep) {
  Range->SetMeasureMask(Measure::S11);
  TOwned<TCorrRange> table = Table<TCorrRange>({1e9, 2e9, 3e9});
  table->Type = F1;
  // The term equals the frequency in GHz, so the value expected at a point can be read off its
  // frequency, also between and outside the table points.
  for (int i = 0; i < 3; ++i) table->Point(i).Term1 = {1.0 + i, 0};
  Range->SetCorrRange(0, std::move(table));
  TOwned<TRcvCorrRange> rcv = Table<TRcvCorrRange>({1e9, 3e9});
  Range->SetRcvCorrRange(1, std::move(rcv));

  EXPECT_EQ(Range->GetPathCorrStatus(MeasParam::S11), 0) << "every point on a table point";
  EXPECT_EQ(Range->GetPathCorrStatus(MeasParam::S22), 0) << "no calibration";
  EXPECT_EQ(Range->GetPathCorrStatus(MeasParam::A), 0);
  // This table has no point at 2 GHz, so the middle point is interpolated, while the path table
  // above has all three frequencies and reports 0.
  EXPECT_EQ(Range->GetRcvCorrStatus(1), 1);
  EXPECT_EQ(Range->GetRcvCorrStatus(0), 0);
  EXPECT_EQ(Range->GetInterpolatedCorrRange(0, 0)->Point(1).Term1, TComplex(2, 0));

  Sweep(1.5e9, 2.5e9, 3);
  // The slot is looked at directly, before the calls below bring in a new copy for the new sweep.
  EXPECT_EQ(Range->InterpCorrRange[0].get(), nullptr) << "dropped with the old points";
  EXPECT_EQ(Range->GetPathCorrStatus(MeasParam::S11), 1);
  EXPECT_EQ(Range->GetInterpolatedCorrRange(0, 0)->Point(2).Term1, TComplex(2.5, 0));
  // The five points run from 0.5 to 1.5 GHz, so the first two lie below the table. The line
  // through its first points gives 0.5 at 0.5 GHz.
  Sweep(0.5e9, 1.5e9, 5);
  EXPECT_EQ(Range->GetPathCorrStatus(MeasParam::S11), 3);
  EXPECT_EQ(Range->GetInterpolatedCorrRange(0, 0)->Count(), 5);
  EXPECT_EQ(Range->GetInterpolatedCorrRange(0, 0)->Point(0).Term1, TComplex(0.5, 0)) << "extrapolated";
  // Path 3 has no table, and so there is no copy to return.
  EXPECT_EQ(Range->GetInterpolatedCorrRange(1, 1), nullptr);
}

// --- Labels -------------------------------------------------------------------------------

TEST_F(ScanRangeTest, CorrectionLabelListsTheActiveCorrectionsInOrder) {
  // The context owns the object; the pointer is kept to change the language between cases.
  auto* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  Range->SetMeasureMask(Measure::S11 | Measure::S21);
  for (int k = 0; k < 4; ++k) Range->SetCorrRange(k, Path(F2));
  // This table and the power table go to slot 0 only, so the cases can tell receiver A from B and
  // source port 1 from 2.
  Range->SetRcvCorrRange(0, MakeOwned<TRcvCorrRange>(Range->SweepView()));
  Range->SetPowerCorrRange(0, MakeOwned<TPowerCorrRange>(Range->SweepView()));
  Range->SetZConvEnabled(true);
  Range->SetZConvValue(0, 75);
  // The fixture settings are spread over the ports: the impedance on port 1, de-embedding and
  // extension on port 2.
  Range->DeembNetwork[1].Frequencies = {1e9};
  Range->SetDeembEnabled(1, true);
  Range->SetPortExtensionsEnabled(true);
  Range->SetPortExtension(1, 1e-10);

  struct TCase {
    bool English;
    int Source, Receiver;
    TMeasParam Code;
    const char* Label;
  };
  // A receiver label names just the receiver and power corrections. For S-parameters the power
  // entry follows the source port, so S22 has none, and the extension appears only where port 2
  // takes part, so S11 lacks it. Impedance and de-embedding show up for all S-parameters here,
  // whichever port they are set on, since the full two-port solution mixes both ports.
  const TCase cases[] = {
      {true, 0, 0, MeasParam::A, "RC PC"},
      {false, 0, 0, MeasParam::A, "Кп Км"},
      {true, 1, 0, MeasParam::A, "RC"},
      {true, 0, 1, MeasParam::B, "PC"},
      {true, 0, 0, MeasParam::R1, "PC"},
      {true, 0, 1, MeasParam::S21, "F2 PC Z0 Dmb Pxt"},
      {false, 0, 1, MeasParam::S21, "F2 Км Z0 Иск УП"},
      {true, 1, 1, MeasParam::S22, "F2 Z0 Dmb Pxt"},
      {true, 0, 0, MeasParam::S11, "F2 PC Z0 Dmb"},
  };
  for (const TCase& c : cases) {
    lang->UsesEnglish = c.English;
    // Starts with other text, to show that the label is replaced and not added to.
    std::string label = "old";
    Range->GetCorrectionLabel(c.Source, c.Receiver, label, c.Code);
    EXPECT_EQ(label, c.Label) << c.Source << c.Receiver << " " << c.Code;
  }

  lang->UsesEnglish = 1;
  Range->SetMeasureMask(Measure::S11);
  // In the offset state the full two-port tables no longer count, and impedance and de-embedding
  // drop out as well.
  Range->SetFOMState(true);
  std::string label;
  Range->GetCorrectionLabel(0, 0, label, MeasParam::S11);
  EXPECT_EQ(label, "PC") << "no offset correction, and fixture modes are off";
  // The transmission flag of these tables is left unset, so they are expected to name a correction
  // for S11 but not for S21.
  for (int port = 0; port < 2; ++port) Range->SetFOMCorrRange(port, MakeOwned<TFOMCorrRange>(Range->SweepView()));
  Range->GetCorrectionLabel(0, 0, label, MeasParam::S11);
  EXPECT_EQ(label, "SMC PC");
  Range->GetCorrectionLabel(0, 1, label, MeasParam::S21);
  EXPECT_EQ(label, "PC Pxt") << "transmission terms not measured";
}

}  // namespace
