// The bytes of state and table files against files written by an earlier build: every save
// type of a state that holds every kind of content (measured data, calibration tables of
// each kind, memory, limit, ripple and loss tables, a Cyrillic title), and the table files
// of their own. What is read back from those earlier files must equal what was saved, and
// saving it again must give the same bytes.
//
// KVEZO_WRITE_STATE_FIXTURES=1 writes the files anew into the source tree, for a format
// that changes on purpose.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calibration/CalData.h"
#include "calibration/LossCompen.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "display/model/View.h"
#include "engine/ranges/CorrRange.h"
#include "engine/ranges/ScanRange.h"
#include "tests/support/MainFixture.h"
#include "traces/Channel.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"

namespace {

namespace fs = std::filesystem;

const std::string FixtureFolder = std::string(KVEZO_UI_TEST_DATA) + "/state-bytes/";

bool WritingFixtures() { return std::getenv("KVEZO_WRITE_STATE_FIXTURES") != nullptr; }

std::string Bytes(const std::string& path) {
  const auto bytes = ReadFileBytes(path);
  return bytes ? *bytes : std::string();
}

// The value a file's nine significant digits give back.
double Nine(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.8e", x);
  return std::strtod(text, nullptr);
}

// A value whose decimal text has at most nine significant digits, so that it reads back
// exactly; k picks one of many.
double Exact(int k, int scale) { return (k % 2 ? -1 : 1) * (12345.0 + 7919.0 * k) / std::pow(10.0, scale); }

class StateFileBytesTest : public MainModelTest {
 protected:
  // Three channels of different sweeps and traces: the first with a full two-port
  // calibration and receiver and power tables, the second with a one-port calibration and
  // a Cyrillic title, every channel with memory, the traces with limit and ripple tables,
  // and the first channel with loss tables on both ports.
  void Build() {
    Model->SetChannelLayout(4);
    ASSERT_EQ(Model->ChannelCount, 3);
    Model->SetActiveView(1);
    Model->GetView(1)->SetTitle("Канал два");
    const int points[] = {21, 11, 5};
    const int traces[] = {3, 2, 1};
    for (int c = 0; c < 3; ++c) {
      TChannel& channel = *Model->GetChannel(c);
      TScanRange& range = *channel.Range;
      // The traces first: each then takes the time-domain limits of the sweep set after.
      channel.SetTraceCount(traces[c]);
      range.SetPoints(points[c]);
      range.SetStartFrequency(1.5e6 * (c + 1));
      range.SetTriggerMode(TTriggerMode::Hold);
      for (int p = 0; p < range.Count(); ++p) {
        TScanPoint& point = *range.ScanPoint(p);
        // Magnitudes from 1e-9 to 1e3: fixed and exponent forms both.
        point.S11 = {Exact(p + c, 5), Exact(p + 1, 9)};
        point.S21 = {Exact(p + 2, 2), Exact(p + 3, 13)};
        point.S12 = {Exact(p + 4, 6), 0.0};
        point.S22 = {Exact(p + 5, 1), Exact(p + c + 6, 7)};
      }
      // Memory of the uncorrected data, before any calibration changes what it is.
      for (int t = 0; t < channel.Count(); ++t) {
        TTrace& trace = *channel.Trace(t);
        trace.StoreDataToMemory();
        trace.SetScaleDiv(2.5 + t);
        TLimitLine& limit = *trace.LimitLine;
        limit.Clear();
        for (int row = 0; row < 3; ++row) {
          limit.InsertSegment(row);
          limit.SetType(row, row == 1 ? TLimitType::Max : TLimitType::Min);
          limit.SetStimulusEnd(row, 1.25e9 * (row + 1) + 3e5 * t);
          limit.SetStimulusBeg(row, 1.25e9 * row + 3e5 * t);
          limit.SetResponseBeg(row, -20.5 + row - t);
          limit.SetResponseEnd(row, -10.125 - row);
        }
        TRippleLimit& ripple = *trace.RippleLimit;
        ripple.Clear();
        for (int band = 0; band < 2; ++band) {
          ripple.InsertBand(band);
          ripple.SetType(band, TRippleLimitType::On);
          ripple.SetStimulusEnd(band, 2e9 * (band + 1));
          ripple.SetStimulusBeg(band, 2e9 * band + 1e8);
          ripple.SetValue(band, 0.75 + band + t);
        }
        trace.SetLimitTest(t == 0);
        trace.SetRippleLimitTest(t == 1);
      }
    }

    TScanRange& first = *Model->GetChannel(0)->Range;
    for (int path = 0; path < 4; ++path) {
      TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullTwoPort, first.SweepView());
      for (int i = 0; i < terms->Count(); ++i) {
        terms->Point(i).Term1 = {1.0 + Exact(i + path, 4), Exact(i, 8)};
        terms->Point(i).Term2 = {Exact(i + 1, 6), Exact(i + path, 11)};
        terms->Point(i).Term3 = {Exact(i + 2, 5), 0.0};
      }
      first.SetCorrRange(path, std::move(terms));
    }
    for (int port = 0; port < 2; ++port) {
      TOwned<TRcvCorrRange> receiver = MakeOwned<TRcvCorrRange>(first.SweepView());
      for (int i = 0; i < receiver->Count(); ++i) receiver->Point(i).Value = Exact(i + port, 4);
      first.SetRcvCorrRange(port, std::move(receiver));
      TOwned<TPowerCorrRange> power = MakeOwned<TPowerCorrRange>(first.SweepView());
      for (int i = 0; i < power->Count(); ++i) power->Point(i).Value = Exact(i + 3 * port, 3);
      first.SetPowerCorrRange(port, std::move(power));
    }
    first.SetCorrectionEnabled(true);

    TScanRange& second = *Model->GetChannel(1)->Range;
    TOwned<TCorrRange> onePort = MakeOwned<TCorrRange>(TCalType::FullOnePort, second.SweepView());
    for (int i = 0; i < onePort->Count(); ++i) {
      onePort->Point(i).Term1 = {1, 0};
      onePort->Point(i).Term2 = {Exact(i, 7), Exact(i + 1, 6)};
      onePort->Point(i).Term3 = {0.03, Exact(i, 9)};
    }
    second.SetCorrRange(0, std::move(onePort));
    second.SetCorrectionEnabled(true);

    for (int port = 0; port < 2; ++port) {
      TLossCompen& loss = *CalDataOf(*Model->GetChannel(0)->CalData).LossCompen[port];
      loss.ClearTable();
      for (int i = 0; i < 4; ++i) {
        loss.InsertPoint(i);
        loss.SetFrequency(i, 1.5e8 * (i + 1) + 1e6 * port);
        loss.SetLoss(i, -0.125 * (i + 1) - port);
      }
    }
  }

  // Everything a file carries as numbers set to other values, and the calibration gone, so
  // that what a recall leaves is what it read. (The sweeps and traces stay: a recall over
  // a preset would make traces anew, whose time-domain limits follow their sweep.)
  void Scramble() {
    for (int c = 0; c < Model->ChannelCount; ++c) {
      TChannel& channel = *Model->GetChannel(c);
      TScanRange& range = *channel.Range;
      for (int p = 0; p < range.Count(); ++p) {
        TScanPoint& point = *range.ScanPoint(p);
        point.S11 = point.S21 = point.S12 = point.S22 = {7, -7};
      }
      range.SetCorrectionEnabled(false);
      for (int path = 0; path < 4; ++path) range.SetCorrRange(path, {});
      for (int t = 0; t < channel.Count(); ++t) {
        TTrace& trace = *channel.Trace(t);
        for (TComplex& z : trace.Memory) z = {7, -7};
        trace.LimitLine->Clear();
        trace.RippleLimit->Clear();
      }
      for (int port = 0; port < 2; ++port) CalDataOf(*channel.CalData).LossCompen[port]->ClearTable();
    }
    Model->GetView(1)->SetTitle("");
  }

  // What the model holds that a file carries as numbers, each as the file gives it back.
  struct TValues {
    std::vector<TComplex> Data, Memory;
    std::vector<double> Tables;
  };
  TValues Values(bool withData) const {
    TValues v;
    const auto nine = [](TComplex z) { return TComplex(Nine(z.Re), Nine(z.Im)); };
    for (int c = 0; c < Model->ChannelCount; ++c) {
      const TChannel& channel = *Model->GetChannel(c);
      if (withData) {
        for (int p = 0; p < channel.Range->Count(); ++p) {
          const TScanPoint& point = *channel.Range->ScanPoint(p);
          for (TComplex z : {point.S11, point.S21, point.S12, point.S22}) v.Data.push_back(nine(z));
        }
      }
      for (int t = 0; t < channel.Count(); ++t) {
        const TTrace& trace = *channel.Trace(t);
        if (withData)
          for (TComplex z : trace.Memory) v.Memory.push_back(nine(z));
        for (int row = 0; row < trace.LimitLine->Count(); ++row) {
          v.Tables.push_back(static_cast<double>(trace.LimitLine->GetType(row)));
          v.Tables.push_back(trace.LimitLine->GetStimulusBeg(row));
          v.Tables.push_back(trace.LimitLine->GetStimulusEnd(row));
          v.Tables.push_back(trace.LimitLine->GetResponseBeg(row));
          v.Tables.push_back(trace.LimitLine->GetResponseEnd(row));
        }
        for (int band = 0; band < trace.RippleLimit->Count(); ++band) {
          v.Tables.push_back(static_cast<double>(trace.RippleLimit->GetType(band)));
          v.Tables.push_back(trace.RippleLimit->GetStimulusBeg(band));
          v.Tables.push_back(trace.RippleLimit->GetStimulusEnd(band));
          v.Tables.push_back(trace.RippleLimit->GetValue(band));
        }
      }
      for (int port = 0; port < 2; ++port) {
        const TLossCompen& loss = *CalDataOf(*channel.CalData).LossCompen[port];
        for (int i = 0; i < loss.Count(); ++i) {
          v.Tables.push_back(loss.GetFrequency(i));
          v.Tables.push_back(loss.GetLoss(i));
        }
      }
    }
    return v;
  }

  // Compares the bytes with the fixture of that name, or writes the fixture.
  static void ExpectFixture(const std::string& name, const std::string& bytes) {
    ASSERT_FALSE(bytes.empty()) << name;
    const std::string path = FixtureFolder + name;
    if (WritingFixtures()) {
      fs::create_directories(FixtureFolder);
      SaveFileBytes(path, bytes);
      return;
    }
    const std::string expected = Bytes(path);
    ASSERT_FALSE(expected.empty()) << "no fixture " << path;
    // The first difference, so that a failure shows where the format moved.
    std::size_t at = 0;
    while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at]) ++at;
    EXPECT_EQ(bytes.size(), expected.size()) << name;
    EXPECT_EQ(at, expected.size()) << name << " differs at byte " << at << ": written '"
                                   << bytes.substr(at > 40 ? at - 40 : 0, 80) << "', fixture '"
                                   << expected.substr(at > 40 ? at - 40 : 0, 80) << "'";
  }
};

TEST_F(StateFileBytesTest, EverySaveTypeWritesTheBytesItWroteBeforeAndReadsThemBack) {
  Build();
  const TValues built = Values(true);
  ASSERT_FALSE(built.Memory.empty());
  for (int type = 0; type <= 3; ++type) {
    SCOPED_TRACE(type);
    const bool withData = type >= 2;
    const std::string fixture = "state-type" + std::to_string(type) + ".sta";
    Model->SetSaveType(type);
    ASSERT_TRUE(Model->SaveStateFile("Written", false));
    ExpectFixture(fixture, Bytes(MakeStatePath("Written", false)));
    if (WritingFixtures()) continue;

    // The earlier build's file, recalled over other values, gives back what was saved.
    Scramble();
    SaveFileBytes(MakeStatePath("Earlier", true), Bytes(FixtureFolder + fixture));
    ASSERT_TRUE(Model->RecallStateFile("Earlier"));
    EXPECT_EQ(Model->SaveType, type);
    EXPECT_EQ(Model->ChannelCount, 3);
    EXPECT_EQ(Model->GetView(1)->Title, "Канал два");
    EXPECT_EQ(Model->GetChannel(0)->Range->HasPathCorrection(3), type == 1 || type == 3);
    EXPECT_EQ(Model->GetChannel(1)->Range->HasPathCorrection(0), type == 1 || type == 3);
    const TValues read = Values(withData);
    if (withData) {
      EXPECT_EQ(read.Data, built.Data);
      EXPECT_EQ(read.Memory, built.Memory);
    }
    EXPECT_EQ(read.Tables, built.Tables);

    // And written again, the same bytes.
    ASSERT_TRUE(Model->SaveStateFile("Again", false));
    ExpectFixture(fixture, Bytes(MakeStatePath("Again", false)));
    Build();
  }
}

TEST_F(StateFileBytesTest, TableFilesWriteTheBytesTheyWroteBeforeAndReadThemBack) {
  Build();
  TTrace& trace = *Model->GetChannel(0)->Trace(1);
  TLossCompen& loss = *CalDataOf(*Model->GetChannel(0)->CalData).LossCompen[1];
  struct TCase {
    const char* Fixture;
    std::function<void(const std::string&)> Save;
    std::function<void(const std::string&)> Load;
    std::function<void()> Clear;
  };
  const TCase cases[] = {
      {"limit.lim", [&](const std::string& path) { trace.LimitLine->SaveToFile(path); },
       [&](const std::string& path) { trace.LimitLine->LoadFromFile(path); }, [&] { trace.LimitLine->Clear(); }},
      {"ripple.rlm", [&](const std::string& path) { trace.RippleLimit->SaveToFile(path); },
       [&](const std::string& path) { trace.RippleLimit->LoadFromFile(path); }, [&] { trace.RippleLimit->Clear(); }},
      {"loss.lct", [&](const std::string& path) { loss.SaveToFile(path); },
       [&](const std::string& path) { loss.LoadFromFile(path); }, [&] { loss.ClearTable(); }},
  };
  const TValues built = Values(false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fixture);
    const std::string path = Dir.Path(c.Fixture);
    c.Save(path);
    ExpectFixture(c.Fixture, Bytes(path));
    if (WritingFixtures()) continue;
    // Emptied, then loaded from the earlier build's file: every table as it was built, and
    // written again, the same bytes.
    c.Clear();
    c.Load(FixtureFolder + c.Fixture);
    EXPECT_EQ(Values(false).Tables, built.Tables);
    c.Save(path);
    ExpectFixture(c.Fixture, Bytes(path));
  }
}

}  // namespace
