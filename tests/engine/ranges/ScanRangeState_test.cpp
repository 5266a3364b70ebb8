/*
 * Checks how a scan range's settings, correction tables and S-parameters are written to an ini
 * store and read back. A test either fills Range, saves it and loads the store into a fresh range,
 * or loads a store made of literal lines to pin down older, short and damaged forms. The parts
 * byte given to both SaveToIni and LoadFromIni chooses what travels besides the settings: 1 adds
 * the correction tables, 2 the measured data, 3 both. The fixture makes a temporary folder the
 * data root, because fixture networks are kept in a state by name and read again from their files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "tests/support/ScanRangeFixture.h"
#include "tests/support/TempDir.h"

namespace {

// Saves and loads both use this name, so the literal stores must spell their sections the same
// way, with subsections after a backslash.
const std::string Section = "Channel0";

// Joins the lines into one string, so that two stores compare in a single step and a search for
// several keys in a row also proves that they are adjacent and in order.
std::string Text(const TFastIni& ini) {
  std::string text;
  for (const std::string& line : ini.GetStrings()) text += line + "\n";
  return text;
}

// Builds a store from literal lines. The file name matters only to the test of the trigger mode: a
// store with a name counts there as a state file, one without as memory.
std::unique_ptr<TFastIni> Store(const std::vector<std::string>& lines, const std::string& file = "") {
  auto ini = std::make_unique<TFastIni>(file);
  ini->SetStrings(lines);
  return ini;
}

// A Touchstone two-port in real and imaginary pairs, ordered S11 S21 S12 S22. Its two points at
// 0.5 and 3.5 GHz enclose the 1 to 3 GHz sweeps used here, and are the two frequencies the tests
// count after a recall.
const char* const NetworkText = "# GHz S RI R 50\n0.5 0.1 0 0.9 0 0.9 0 0.1 0\n3.5 0.1 0 0.9 0 0.9 0 0.1 0\n";

// Adds a temporary data root, two network files and the helpers that fill and save the range.
class ScanRangeStateTest : public ScanRangeTest {
 protected:
  // The two files are reached in different ways: fixt.s2p lies in the fixture folder and is loaded
  // by its bare name, other.s2p lies outside it and is loaded by its path without the extension.
  void SetUp() override {
    ScanRangeTest::SetUp();
    SetDataRoot(Dir.Root.string());
    WriteBytes(GetFixtureSimFolder(true) + "fixt.s2p", NetworkText);
    WriteBytes(Dir.Path("other.s2p"), NetworkText);
  }

  // Saves into a new, empty store on each call, so the text holds nothing from an earlier save.
  std::string Saved(std::uint8_t parts) const {
    TFastIni ini("");
    Range->SaveToIni(&ini, Section, parts);
    return Text(ini);
  }

  // Gives a point values that strain the text form: a repeating fraction, nine digits, small
  // exponents, and a negative zero that must keep its sign.
  void SetData(int i, double base) {
    Point(i).S11 = {base, -base / 3};
    Point(i).S21 = {0.123456789 * base, 1.5e-7};
    Point(i).S12 = {-2.5e-12, base};
    Point(i).S22 = {1e-30, -0.0};
  }

  // Every setting away from its default, a table of every kind, data at every point.
  void Populate() {
    // The terms depend on both path and point, so a table that came back in the wrong place would
    // change the saved text. Path 2, point 3 has a first term of 3 + 0.3j.
    for (int k = 0; k < 4; ++k)
      Range->SetCorrRange(k, Path(TCalType::FullTwoPort, [k](int i) {
        return TPathTerms{{1.0 + k, 0.1 * i}, {0.01 * k, -0.02}, {0.03, 0.004 * i}};
      }));
    // This table and the two kinds below have two or three points of their own, not the five of
    // the round trip's sweep, so a save has to keep their own frequencies.
    auto fom = Table<TFOMCorrRange>({1e9, 2e9, 3e9});
    fom->TransmissionValid = 1;
    fom->Point(1).Term4 = {0.5, 0.25};
    fom->Point(2).Factor2 = 0.75;
    Range->SetFOMCorrRange(1, std::move(fom));
    auto rcv = Table<TRcvCorrRange>({1e9, 3e9});
    rcv->Point(1).Value = 1.25;
    Range->SetRcvCorrRange(0, std::move(rcv));
    auto power = Table<TPowerCorrRange>({1e9, 3e9});
    power->Point(0).Value = -0.5;
    Range->SetPowerCorrRange(1, std::move(power));
    // Tables saved with their correction off come back off.
    Range->SetCorrectionEnabled(false);
    // These switches go off only after the tables are in, since installing a usable table turns
    // its correction on. The power correction is left on, and the round trip expects to find it
    // so.
    Range->SetRcvCorrEnabled(0, false);

    Range->SetZConvEnabled(true);
    Range->SetZConvValue(0, 75);
    Range->SetZConvValue(1, 12.5);
    // The file is loaded before the flag is set, because the flag stays off while the network has
    // no frequency. The embedding of the other port follows the same order.
    Range->LoadDeembFile(0, "fixt");
    Range->SetDeembEnabled(0, true);
    Range->LoadEmbFile(1, Dir.Path("other"));
    Range->SetEmbEnabled(1, true);
    Range->SetPortExtensionsEnabled(true);
    Range->SetPortExtension(0, 1e-10);
    Range->SetPortExtension(1, -2.5e-11);
    // The loss setters write to the selected port, so the port is selected first in each pass. The
    // loop ends with index 1 selected, which the round trip checks, and leaves different values on
    // the two ports.
    for (int port : {0, 1}) {
      Range->SetExtSelectPort(port);
      Range->SetExtLoss1Enabled(true);
      Range->SetExtLoss1(0.5 + port);
      Range->SetExtFreq1(2e9 + port);
      Range->SetExtLoss2Enabled(port == 1);
      Range->SetExtLoss2(1.25);
      Range->SetExtFreq2(3e9);
      Range->SetExtLossAtDC(0.125 * (port + 1));
    }
    // Point 2 gets a base of 0.3, from which the round trip works out the S21 it expects.
    for (int i = 0; i < Range->Count(); ++i) SetData(i, 0.1 * (i + 1));
  }

  TTempDir Dir;
};

// Saves, loads into a new range and saves again: equal text shows that nothing written was lost or
// altered. As a value missing from both texts would go unnoticed, the fields are then checked one
// by one.
TEST_F(ScanRangeStateTest, EachPartsByteRoundTripsToTheSameText) {
  for (std::uint8_t parts : {0, 1, 2, 3}) {
    SCOPED_TRACE(int(parts));
    NewRange();
    Sweep(1e9, 3e9, 5);
    Populate();
    const std::string first = Saved(parts);
    TFastIni ini("");
    Range->SaveToIni(&ini, Section, parts);

    // A new range holds none of the populated values, so what is found below came from the store.
    NewRange();
    Range->LoadFromIni(&ini, Section, parts);
    EXPECT_EQ(Saved(parts), first);

    const bool corrections = parts == 1 || parts == 3;
    const bool data = parts == 2 || parts == 3;
    EXPECT_EQ(Range->Count(), 5);
    EXPECT_EQ(Range->CorrectionEnabled, 0);
    // Expected for all four bytes, also where four full two-port tables come back, as they come
    // back with the correction off.
    EXPECT_EQ(Range->IsFullTwoPortCal(), false);
    EXPECT_EQ(bool(Range->CorrRange[3]), corrections);
    EXPECT_EQ(bool(Range->FOMCorrRange[1]), corrections);
    EXPECT_EQ(bool(Range->RcvCorrRange[0]), corrections);
    EXPECT_EQ(bool(Range->PowerCorrRange[1]), corrections);
    EXPECT_EQ(Range->PowerCorrEnabled[1], 1) << "the stored flag, with or without its table";
    EXPECT_EQ(Range->DeembFile[0], "fixt");
    EXPECT_EQ(Range->DeembNetwork[0].Frequencies.size(), 2u);
    EXPECT_EQ(Range->ExtSelectPort, 1);
    EXPECT_EQ(Range->ExtLossAtDC[0], 0.125);
    EXPECT_EQ(Range->ExtLossAtDC[1], 0.25);
    EXPECT_EQ(Range->TriggerMode, TTriggerMode::Continuous) << "an in-memory store leaves the mode";
    // Without the data bit the new range's point stays at zero.
    const TComplex expected = data ? TComplex(0.123456789 * 0.3, 1.5e-7) : TComplex();
    EXPECT_EQ(Point(2).S21.Re, expected.Re);
    EXPECT_EQ(Point(2).S21.Im, expected.Im);
  }
}

// The base class's own save is the reference. With all settings at their defaults and no table
// installed, the derived save must add nothing to it, even when corrections are asked for.
TEST_F(ScanRangeStateTest, SettingsAtTheirDefaultsAddNoKeyToTheRawRangesAndDataFollowsInOrder) {
  TFastIni raw("");
  Range->TRawScanRange::SaveToIni(&raw, Section);
  EXPECT_EQ(Saved(0), Text(raw));
  EXPECT_EQ(Saved(1), Text(raw));

  // A base of 0.5 gives -0.5/3, written with nine digits as -0.166666667, and 0.123456789 * 0.5,
  // written as 0.0617283945. Point 2 is left alone and must still get its line of zeros, because a
  // line's position is what ties it to its point.
  SetData(0, 0.5);
  Point(1).S11 = {-0.25, 0.003};
  const std::string text = Saved(2);
  EXPECT_NE(text.find("[Channel0\\SData]\n"
                      "0.5 -0.166666667 0.0617283945 1.5E-07 -2.5E-12 0.5 1E-30 -0\n"
                      "-0.25 0.003 0 0 0 0 0 0\n"
                      "0 0 0 0 0 0 0 0\n"),
            std::string::npos)
      << text;
}

// The setters run in another order than the keys, index 1 before index 0, so the expected order
// can only come from the save. One search for the whole run also shows that keys at their
// defaults, such as EmbEnabled[0], are left out between the others.
TEST_F(ScanRangeStateTest, SettingsAreWrittenInTheirOrderWithPortOneFirst) {
  Range->SetZConvEnabled(true);
  Range->SetZConvValue(1, 75);
  Range->SetZConvValue(0, 60);
  Range->LoadEmbFile(1, Dir.Path("other"));
  Range->SetEmbEnabled(1, true);
  Range->SetPortExtensionsEnabled(true);
  Range->SetExtSelectPort(1);
  Range->SetExtFreq2(2e9);
  const std::string text = Saved(0);
  const std::string keys = "ZConvEnabled=1\nZConvValue[0]=60\nZConvValue[1]=75\nEmbEnabled[1]=1\nEmbFile[1]=" +
                           Dir.Path("other") + "\nPortExtensionsEnabled=1\nExtFreq2[1]=2000000000\nExtSelectPort=1\n";
  EXPECT_NE(text.find(keys), std::string::npos) << text;
}

// The store does contain the tables, as it was saved with parts 1. A load that does not ask for
// them must neither read them nor leave the range's earlier ones in place.
TEST_F(ScanRangeStateTest, AStateReadWithoutCorrectionsRemovesTheRangesOwn) {
  Populate();
  TFastIni ini("");
  Range->SaveToIni(&ini, Section, 1);
  for (std::uint8_t parts : {0, 2}) {
    SCOPED_TRACE(int(parts));
    // Filled again in each pass, since the load before it has emptied the slots.
    Populate();
    Range->LoadFromIni(&ini, Section, parts);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(Range->CorrRange[k]);
    for (int k = 0; k < 2; ++k) {
      EXPECT_FALSE(Range->FOMCorrRange[k]);
      EXPECT_FALSE(Range->RcvCorrRange[k]);
      EXPECT_FALSE(Range->PowerCorrRange[k]);
    }
  }
}

// In this format each path has its own start, stop and number of points, and one key per point
// with three complex terms. The table is built on that sweep, 1 to 2 GHz here, and only its
// interpolated copy has the five points of the state.
TEST_F(ScanRangeStateTest, OldestCorrectionFormatIsBuiltForItsOwnSweepAndInterpolatedToTheStates) {
  const auto ini = Store({
      "[Channel0]", "FrequencyStart=1000000000", "FrequencyStop=3000000000", "Points=5", "CorrectionEnabled=1",
      "[Channel0\\Correction\\S11]", "FrequencyStart=1000000000", "FrequencyStop=2000000000", "Points=3", "Type=3",
      "Terms[0]=1 0 0.1 0 0 0", "Terms[1]=1 0 0.2 0 0 0", "Terms[2]=1 0 0.3 0 0 0",
      // The default type of a transmission path is a response, and missing terms stay identity.
      "[Channel0\\Correction\\S21]", "FrequencyStart=1000000000", "FrequencyStop=2000000000", "Points=3",
      "Terms[1]=2 0 0 0 0 0",
  });
  Range->LoadFromIni(ini.get(), Section, 1);

  ASSERT_TRUE(Range->CorrRange[0]);
  const TCorrRange& s11 = *Range->CorrRange[0];
  EXPECT_EQ(s11.Type, TCalType::FullOnePort);
  ASSERT_EQ(s11.Count(), 3);
  // Three points from 1 to 2 GHz are 0.5 GHz apart, so the middle one is at 1.5 GHz.
  EXPECT_EQ(s11.GetStimulus(1), 1.5e9);
  EXPECT_EQ(s11.Point(2).Term2, TComplex(0.3));
  ASSERT_TRUE(Range->CorrRange[1]);
  EXPECT_EQ(Range->CorrRange[1]->Type, TCalType::ResponseThru);
  // Terms[0] is not in the store, so the first term is one, which leaves a response unchanged;
  // Terms[1] supplies the 2.
  EXPECT_EQ(Range->CorrRange[1]->Point(0).Term1, TComplex(1.0));
  EXPECT_EQ(Range->CorrRange[1]->Point(1).Term1, TComplex(2.0));

  ASSERT_EQ(Range->Count(), 5);
  EXPECT_EQ(Point(4).Frequency, 3e9);
  // The state's points are 0.5 GHz apart from 1 GHz, so index 2 is the table's last frequency.
  // Indexes 3 and 4 lie beyond the table and are not compared.
  TCorrRange* atSweep = Range->GetInterpolatedCorrRange(0, 0);
  ASSERT_NE(atSweep, nullptr);
  ASSERT_EQ(atSweep->Count(), 5);
  EXPECT_NEAR(atSweep->Point(1).Term2.Re, 0.2, 1e-12);  // 1.5 GHz, a point of the old sweep
  EXPECT_NEAR(atSweep->Point(2).Term2.Re, 0.3, 1e-12);  // 2 GHz
  EXPECT_TRUE(Range->IsPathCorrected(MeasParam::S11));
}

// Reading goes line by line and stops at the first line that does not give exactly eight numbers;
// the points from there on keep what they had.
TEST_F(ScanRangeStateTest, DataLinesFillOnlyThePointsTheyReach) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Lines;  // of section "Channel0\SData"; none: the older keys
    std::vector<double> S11Re;       // of the five points after reading over 9
  };
  // In the text case "1,5" reads as 1.5, a comma serving as decimal point, while the x cuts the
  // next line off after two numbers and so ends the reading. A section that is present but empty
  // leaves all points as they were.
  const TCase cases[] = {
      {"fewer lines", {"1 0 0 0 0 0 0 0", "2 0 0 0 0 0 0 0"}, {1, 2, 9, 9, 9}},
      {"more lines",
       {"1 0 0 0 0 0 0 0", "2 0 0 0 0 0 0 0", "3 0 0 0 0 0 0 0", "4 0 0 0 0 0 0 0", "5 0 0 0 0 0 0 0",
        "6 0 0 0 0 0 0 0"},
       {1, 2, 3, 4, 5}},
      {"seven numbers stop it", {"1 0 0 0 0 0 0 0", "2 0 0 0 0 0 0", "3 0 0 0 0 0 0 0"}, {1, 9, 9, 9, 9}},
      {"nine numbers stop it", {"1 0 0 0 0 0 0 0 0"}, {9, 9, 9, 9, 9}},
      {"text ends a line", {"1,5 0 0 0 0 0 0 0", "2 0 x 0 0 0 0 0 0"}, {1.5, 9, 9, 9, 9}},
      {"empty section", {}, {9, 9, 9, 9, 9}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> lines = {"[Channel0]", "FrequencyStart=1000000000", "FrequencyStop=3000000000",
                                      "Points=5", "[Channel0\\SData]"};
    lines.insert(lines.end(), c.Lines.begin(), c.Lines.end());
    const auto ini = Store(lines);
    Sweep(1e9, 3e9, 5);
    // Nines tell an untouched point from one that was read as zero.
    for (int i = 0; i < 5; ++i) Point(i).S11 = {9, 9};
    Range->LoadFromIni(ini.get(), Section, 2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Point(i).S11.Re, c.S11Re[i]) << "point " << i;
  }
}

// Without a data section each value has a key of its own. Here a missing key or a lone number sets
// the value to zero, whereas missing data lines leave the points alone. The key for point 3 lies
// past the three points and has no effect.
TEST_F(ScanRangeStateTest, OlderDataKeysAreReadWhenThereAreNoDataLines) {
  const auto ini = Store({"[Channel0]", "Points=3", "FrequencyStart=1000000000", "FrequencyStop=3000000000",
                        "S11[0]=0.5 0.25", "S21[0]=1,5 -2", "S22[2]=3 4", "S12[1]=7", "S11[3]=8 8"});
  // Filled with nonzero values first, so that the zeros expected below must come from the load.
  for (int i = 0; i < 3; ++i) SetData(i, 0.5);
  Range->LoadFromIni(ini.get(), Section, 3);
  EXPECT_EQ(Point(0).S11, TComplex(0.5, 0.25));
  EXPECT_EQ(Point(0).S21, TComplex(1.5, -2));
  EXPECT_EQ(Point(2).S22, TComplex(3, 4));
  EXPECT_EQ(Point(1).S12, TComplex()) << "one number is no value";
  EXPECT_EQ(Point(1).S11, TComplex()) << "a missing key reads zero";
}

// TriggerMode=1 is read as Single. It gives way to Hold only when the store has a name and the
// data bit is set; either condition alone leaves the stored mode.
TEST_F(ScanRangeStateTest, DataFromAStateFileHoldsTheSweepAndDataFromMemoryDoesNot) {
  struct TCase {
    const char* Name;
    std::string File;
    std::uint8_t Parts;
    TTriggerMode Mode;
  };
  const TCase cases[] = {
      {"named store, data", Dir.Path("state.sta"), 2, TTriggerMode::Hold},
      {"named store, corrections and data", Dir.Path("state.sta"), 3, TTriggerMode::Hold},
      {"named store, settings only", Dir.Path("state.sta"), 1, TTriggerMode::Single},
      {"in-memory store, data", "", 3, TTriggerMode::Single},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new range for each case, so that a Hold from the case before cannot carry over.
    NewRange();
    const auto ini = Store({"[Channel0]", "TriggerMode=1", "[Channel0\\SData]", "1 2 3 4 5 6 7 8"}, c.File);
    Range->LoadFromIni(ini.get(), Section, c.Parts);
    EXPECT_EQ(Range->TriggerMode, c.Mode);
  }
}

// One port names a file that is still there at recall, the other a file that is gone. The missing
// file must switch off only its own port and clear its name and network, without disturbing the
// other port.
TEST_F(ScanRangeStateTest, FixtureFilesComeBackOnTheirPortsOrLeaveThePortOff) {
  Range->SetMeasureMask(Measure::S22);
  Range->LoadEmbFile(1, "fixt");
  Range->SetEmbEnabled(1, true);
  const std::string vanishing = Dir.Path("vanishing.s2p");
  WriteBytes(vanishing, NetworkText);
  Range->LoadDeembFile(0, vanishing);
  Range->SetDeembEnabled(0, true);
  TFastIni ini("");
  Range->SaveToIni(&ini, Section, 0);
  // Removed after the save, so the state still names the file and has the port switched on.
  std::remove(vanishing.c_str());

  NewRange();
  Range->SetMeasureMask(Measure::S22);
  Range->LoadFromIni(&ini, Section, 0);
  EXPECT_EQ(Range->EmbEnabled[0], 0);
  EXPECT_EQ(Range->EmbEnabled[1], 1);
  EXPECT_EQ(Range->EmbFile[1], "fixt");
  // Bit value 2 stands for the second port, the only one with an embedding network here.
  EXPECT_EQ(Range->EmbMode, 2);
  EXPECT_EQ(Range->DeembEnabled[0], 0);
  EXPECT_EQ(Range->DeembFile[0], "");
  EXPECT_TRUE(Range->DeembNetwork[0].Frequencies.empty());
  EXPECT_EQ(Range->DeembMode, 0);
}

// A client names a fixture with a folder from the data folder; the state keeps that name,
// and its recall reads the file there, never from the program's working folder.
TEST_F(ScanRangeStateTest, AFixtureNamedWithAFolderComesBackFromTheDataFolder) {
  std::filesystem::create_directories(Dir.Path("sub"));
  WriteBytes(Dir.Path("sub/net.s2p"), NetworkText);
  // Covers a name with and without its extension, and a dotted path that stays inside the data
  // folder. The last name points to a folder beside the data folder, not in it, and counts as
  // missing.
  const struct {
    const char* Name;
    TFixtFileFault Fault;
  } cases[] = {
      {"sub/net.s2p", TFixtFileFault::None},
      {"sub/net", TFixtFileFault::None},
      {"./sub/../sub/net.s2p", TFixtFileFault::None},
      {"sub/none.s2p", TFixtFileFault::Missing},
      {"../sub/net.s2p", TFixtFileFault::Missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    NewRange();
    Range->SetMeasureMask(Measure::S22);
    // A failed load is reported by its return value and leaves the network empty, so there is
    // nothing to save in those cases.
    EXPECT_EQ(Range->LoadDeembFile(0, c.Name), c.Fault);
    if (c.Fault != TFixtFileFault::None) {
      EXPECT_TRUE(Range->DeembNetwork[0].Frequencies.empty());
      continue;
    }
    Range->SetDeembEnabled(0, true);
    TFastIni ini("");
    Range->SaveToIni(&ini, Section, 0);
    NewRange();
    Range->SetMeasureMask(Measure::S22);
    Range->LoadFromIni(&ini, Section, 0);
    // The name comes back as it was given, with neither the extension added nor the dots resolved.
    EXPECT_EQ(Range->DeembFile[0], c.Name);
    EXPECT_EQ(Range->DeembEnabled[0], 1);
    EXPECT_EQ(Range->DeembNetwork[0].Frequencies.size(), 2u);
  }
}

// A port of 7 becomes 1, the last port; text in place of a number gives the default of 50; and
// 1e300 is cut to the upper limit of 1e6. Damaged tables are installed all the same but fail the
// monotone test, which keeps them from being applied.
TEST_F(ScanRangeStateTest, DamagedSettingsAndTablesGiveDefaultsOrTablesThatAreNotApplied) {
  const auto ini = Store({
      "[Channel0]", "ExtSelectPort=7", "ZConvValue[0]=abc", "ZConvValue[1]=1e300", "CorrectionEnabled=1",
      "[Channel0\\Correction\\11]", "Type=99", "[Channel0\\Correction\\22]", "Type=3",
      "[Channel0\\Correction\\22\\Data]", "1000000000 1 0 0 0 0 0", "2000000000 1 0",
      "[Channel0\\Correction\\S21]", "Type=-4", "Points=2",
      "[Channel0\\Correction\\Rcv[1]]", "[Channel0\\Correction\\Rcv[1]\\Data]", "x",
  });
  Range->LoadFromIni(ini.get(), Section, 1);
  EXPECT_EQ(Range->ExtSelectPort, 1);
  EXPECT_EQ(Range->ZConvValue[0], 50);
  EXPECT_EQ(Range->ZConvValue[1], 1e6);
  // These paths are the sections 11, S21 and 22 of the store.
  for (int path : {0, 1, 3}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(Range->CorrRange[path]) << "installed";
    EXPECT_FALSE(Range->CorrRange[path]->IsMonotone());
    EXPECT_FALSE(Range->HasPathCorrection(path)) << "not applied";
  }
  EXPECT_EQ(Range->CorrRange[3]->Count(), 1) << "read up to the damaged line";
  // The only data line holds no number, so the table has no points and its receiver counts as
  // uncorrected although the table is there.
  ASSERT_TRUE(Range->RcvCorrRange[1]);
  EXPECT_EQ(Range->RcvCorrRange[1]->Count(), 0);
  EXPECT_FALSE(Range->IsReceiverCorrected(MeasParam::B));
  // Storing a reply with these tables installed stays within every array.
  Range->SetMeasureMask(Measure::SParameters | Measure::Receivers);
  // No value is checked afterwards: the two replies only have to pass through the tables with one
  // point and with none.
  StorePort1(0, TComplex(0.5), TComplex(0.25));
  StorePort2(0, TComplex(0.5), TComplex(0.25));
}

}  // namespace
