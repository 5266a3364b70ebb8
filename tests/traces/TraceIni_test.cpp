#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.h"
#include "core/FastIni.h"
#include "tests/support/ChannelFixture.h"

namespace {

const char* const Section = "Channel";

std::string TraceSection(int i) { return std::string(Section) + "\\Trace" + std::to_string(i); }

// The lines of a section as the store holds them, in order.
TStrings SectionLines(const TFastIni& ini, const std::string& section) {
  TStrings lines;
  ini.ReadSectionValues(section, lines);
  return lines;
}

bool HasKey(const TStrings& lines, const std::string& key) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(key + "=", 0) == 0; });
}

class TraceIniTest : public ChannelTest {
 protected:
  // Every key of the trace away from its default.
  void ChangeEverything(TTrace* t, int n) {
    t->SetParameter(n == 1 ? MeasParam::B : MeasParam::S22);
    if (n == 1) t->SetSPort(1);
    t->StoreDataToMemory();
    for (std::size_t i = 0; i < t->Memory.size(); i += 3) {
      t->Memory[i] = TComplex(0.5 + n, -0.25 * static_cast<double>(i));
    }
    t->Recalculate();
    t->SetDataMath(TDataMath::Subt);
    t->SetPhaseOffset(12.5 + n);
    t->SetElectricalDelay(1.5e-9);
    t->SetConversion(true);
    t->SetConvFunction(TConvFunction::YTr);
    for (TFormatType f : {TFormatType::SWR, TFormatType::Phase, TFormatType::SmithRX}) {
      t->SetFormatType(f);
      t->SetScaleDiv(7.5 + n);
      t->SetRefValue(-2.25);
      t->SetRefPosition(3 + n);
    }
    t->SetFormatType(TFormatType::Real);
    t->SetTransform(true);
    t->SetGating(true);
    t->SetSmoothing(true);
    t->SetSmoAperture(2.5);
    t->SetTraceDisplay(TTraceDisplay::DataAndMemory);
    t->SetTransformStart(-3e-9);
    t->SetTransformStop(4e-9);
    t->SetTransformKiser(3 + n);
    t->SetTransformType(n == 2 ? TTransformType::LowPassStep : TTransformType::BandPassImpulse);
    t->SetGatingStart(-1e-9);
    t->SetGatingStop(2e-9);
    t->SetGatingType(TGatingType::Notch);
    t->SetGatingShape(TGatingShape::Max);
    t->SetLimitTest(true);
    t->SetRippleLimitTest(true);
    t->SetMarkerXPos(0.25);
    t->SetMarkerYPos(0.75);
    t->Markers->Marker(2)->SetEnabled(true);
    t->Markers->Marker(2)->SetPosition(0.125 * (n + 1));
  }
};

TEST_F(TraceIniTest, EveryKeyRoundTripsThroughAFreshChannelForEachSaveType) {
  Channel->SetTraceCount(3);
  for (int n = 0; n < 3; ++n) ChangeEverything(Trace(n), n);
  const std::vector<std::string> scalars = {
      "Parameter",      "SPort",         "DataMath",  "PhaseOffset", "ElectricalDelay", "Conversion",
      "ConvFunction",   "FormatType",    "Transform", "Gating",      "Smoothing",       "SmoAperture",
      "TraceDisplay",   "TransformStart", "TransformStop", "TransformKiser", "GatingStart", "GatingStop",
      "GatingType",     "GatingShape",   "LimitTest", "RippleLimitTest", "MarkerXPos",  "MarkerYPos",
      "ScaleDiv[1]",    "ReferenceValue[2]", "ReferencePosition[11]"};
  for (int saveType = 0; saveType <= 3; ++saveType) {
    SCOPED_TRACE("save type " + std::to_string(saveType));
    TFastIni first("");
    Channel->SaveToIni(&first, Section, saveType);
    const TStrings lines = SectionLines(first, TraceSection(1));
    for (const std::string& key : scalars) EXPECT_TRUE(HasKey(lines, key)) << key;
    EXPECT_TRUE(HasKey(SectionLines(first, TraceSection(2)), "TransformType"));
    const bool memory = saveType >= 2;
    EXPECT_EQ(HasKey(lines, "MemoryEnabled"), memory);
    EXPECT_EQ(HasKey(lines, "Mem[0]"), memory);
    EXPECT_FALSE(HasKey(lines, "Mem[1]"));  // a zero memory point has no key

    TRecordingView view;
    TOwned<TChannel> fresh = MakeOwned<TChannel>(&view, Scanner.get());
    fresh->LoadFromIni(&first, Section, saveType);
    TFastIni second("");
    fresh->SaveToIni(&second, Section, saveType);
    for (int i = 0; i < 3; ++i) {
      TStrings expected = SectionLines(first, TraceSection(i));
      // Without the memory, data math and the memory display cannot come back on.
      if (!memory) {
        std::erase_if(expected, [](const std::string& l) {
          return l.starts_with("DataMath=") || l.starts_with("TraceDisplay=");
        });
      }
      EXPECT_EQ(SectionLines(second, TraceSection(i)), expected);
    }
    fresh.Reset();
  }
}

TEST_F(TraceIniTest, ATraceAtItsDefaultsWritesNoKeyOfItsOwn) {
  Channel->SetTraceCount(2);
  Trace(1)->StoreDataToMemory();
  TFastIni ini("");
  Channel->SaveToIni(&ini, Section, 3);
  // Trace 1 was created as S21: its initial parameter is the default. A memory of zeros
  // counts as memory but has no point keys.
  EXPECT_EQ(SectionLines(ini, TraceSection(0)), TStrings{});
  EXPECT_EQ(SectionLines(ini, TraceSection(1)), TStrings{"MemoryEnabled=1"});
  Trace(1)->SetParameter(MeasParam::S11);
  TFastIni changed("");
  Channel->SaveToIni(&changed, Section, 0);
  EXPECT_EQ(SectionLines(changed, TraceSection(1)), TStrings{"Parameter=0"});
}

TEST_F(TraceIniTest, HandWrittenValuesOutsideTheListsKeepTheCurrentSettings) {
  TFastIni ini("");
  const std::string s = TraceSection(0);
  ini.WriteString(s, "FormatType", "40");
  ini.WriteString(s, "GatingShape", "9");
  ini.WriteString(s, "TransformType", "3");
  ini.WriteString(s, "ConvFunction", "264");  // low byte 8
  ini.WriteString(s, "ReferencePosition[2]", "14");
  ini.WriteString(s, "MemoryEnabled", "1");
  ini.WriteString(s, "Mem[0]", "1 2 3");
  ini.WriteString(s, "Mem[1]", "0.5 -1");
  Channel->LoadFromIni(&ini, Section, 2);
  TTrace* t = Trace(0);
  EXPECT_EQ(t->FormatType, TFormatType::LogMag);
  EXPECT_EQ(t->GatingShape, TGatingShape::Norm);
  EXPECT_EQ(t->TransformType, TTransformType::BandPassImpulse);
  EXPECT_EQ(t->ConvFunction, TConvFunction::ZRef);
  ASSERT_EQ(t->Memory.size(), static_cast<std::size_t>(Channel->Range->Count()));
  EXPECT_EQ(t->Memory[0], TComplex());
  EXPECT_EQ(t->Memory[1], TComplex(0.5, -1));
  // Stored unclamped on load; the setter clamps it to the window's divisions later.
  EXPECT_EQ(t->GetFormat(TFormatType::Phase).ReferencePosition, 14);
  t->SetFormatType(TFormatType::Phase);
  EXPECT_EQ(t->GetFormat(TFormatType::Phase).ReferencePosition, View.Divisions);
}

// The formats' scale keys are read in one walk through the section: each format shows what
// a lookup of its keys reads, whatever stands in the section (the last of repeated lines,
// keys that are no format's, malformed values read as the default).
TEST_F(TraceIniTest, FormatScaleKeysReadAsALookupOfEachReads) {
  const std::vector<std::vector<std::pair<const char*, const char*>>> sections = {
      {},
      {{"ScaleDiv[0]", "5"}, {"ReferenceValue[0]", "-3.5"}, {"ReferencePosition[0]", "2"}},
      {{"ScaleDiv[3]", "1"}, {"MemoryEnabled", "1"}, {"Mem[0]", "1 2"}, {"ScaleDiv[3]", "2.5"},
       {"ReferencePosition[15]", "7"}, {"ReferencePosition[15]", "x"}},
      {{"ScaleDiv[03]", "9"}, {"ScaleDiv[16]", "9"}, {"ScaleDiv[100]", "9"}, {"ScaleDiv[-1]", "9"},
       {"ScaleDiv[1x]", "9"}, {"ScaleDiv[]", "9"}, {"ScaleDivs[1]", "9"}, {"Scale[1]", "9"},
       {"ReferenceValue[2]", ""}, {"ReferenceValue[4]", "1e3"}, {"ReferencePosition[9]", "$A"},
       {"ReferencePosition[10]", "1.5"}, {"ReferenceValue[11]", " 4 "}},
  };
  for (std::size_t k = 0; k < sections.size(); ++k) {
    TFastIni ini("");
    const std::string s = TraceSection(0);
    ini.WriteString(s, "Parameter", "0");
    for (const auto& [key, value] : sections[k]) ini.WriteString(s, key, value);
    TRecordingView view;
    TOwned<TChannel> fresh = MakeOwned<TChannel>(&view, Scanner.get());
    fresh->LoadFromIni(&ini, Section, 2);
    const TTrace* t = fresh->Trace(0);
    for (int i = 0; i < FormatCount; ++i) {
      const TFormat& f = t->GetFormat(static_cast<TFormatType>(i));
      const TFormatInfo& row = FormatTable[static_cast<std::size_t>(i)];
      const std::string at = "section " + std::to_string(k) + " format " + std::to_string(i);
      EXPECT_EQ(f.ScaleDiv, ini.ReadFloat(s, "ScaleDiv[" + std::to_string(i) + "]", row.ScaleDiv)) << at;
      EXPECT_EQ(f.ReferenceValue, ini.ReadFloat(s, "ReferenceValue[" + std::to_string(i) + "]", row.ReferenceValue))
          << at;
      EXPECT_EQ(f.ReferencePosition,
                ini.ReadInteger(s, "ReferencePosition[" + std::to_string(i) + "]", row.ReferencePosition))
          << at;
    }
    fresh.Reset();
  }
}

// Times entered are rounded to 6 digits, but a sweep change clamps them to the limits
// unrounded and a state file may carry more digits: a recall gives back what was saved,
// clamped to the time limits as an entry is.
TEST_F(TraceIniTest, TimeLimitsComeBackAsSavedToTheLastDigit) {
  struct Case {
    const char* Key;
    double TTrace::*Field;
    double Saved;
  };
  const Case cases[] = {{"TransformStart", &TTrace::TransformStart, -1.23456789e-8},
                        {"TransformStop", &TTrace::TransformStop, 2.34567891e-8},
                        {"GatingStart", &TTrace::GatingStart, -3.45678912e-9},
                        {"GatingStop", &TTrace::GatingStop, 4.56789123e-9}};
  TTrace* t = Trace(0);
  const double lo = t->GetTimeMinLimit(), hi = t->GetTimeMaxLimit();
  ASSERT_LT(lo, -1.23456789e-8);
  ASSERT_GT(hi, 2.34567891e-8);
  for (const Case& c : cases) t->*c.Field = c.Saved;
  TFastIni ini("");
  Channel->SaveToIni(&ini, Section, 0);
  TRecordingView view;
  TOwned<TChannel> fresh = MakeOwned<TChannel>(&view, Scanner.get());
  fresh->LoadFromIni(&ini, Section, 0);
  for (const Case& c : cases) EXPECT_EQ(fresh->Trace(0)->*c.Field, c.Saved) << c.Key;

  // Beyond the time limits a value stops at the limit itself, unrounded.
  for (const Case& c : cases) ini.WriteFloat(TraceSection(0), c.Key, c.Saved < 0 ? -1 : 1);
  fresh->LoadFromIni(&ini, Section, 0);
  EXPECT_EQ(fresh->Trace(0)->TransformStart, lo);
  EXPECT_EQ(fresh->Trace(0)->TransformStop, hi);
  EXPECT_EQ(fresh->Trace(0)->GatingStart, lo);
  EXPECT_EQ(fresh->Trace(0)->GatingStop, hi);
  fresh.Reset();
}

TEST_F(TraceIniTest, AnInvalidParameterStopsTheLoadAtItsKey) {
  struct Case {
    const char* Key;
    const char* Value;
  };
  for (const Case& c : {Case{"Parameter", "7"}, Case{"SPort", "2"}}) {
    SCOPED_TRACE(c.Key);
    TFastIni ini("");
    const std::string s = TraceSection(0);
    ini.WriteString(s, "ScaleDiv[0]", "5");
    ini.WriteString(s, c.Key, c.Value);
    ini.WriteString(s, "PhaseOffset", "20");
    TRecordingView view;
    TOwned<TChannel> fresh = MakeOwned<TChannel>(&view, Scanner.get());
    try {
      fresh->Trace(0)->LoadFromIni(&ini, s, 0);
      ADD_FAILURE() << "no error";
    } catch (const ECommandError& e) {
      EXPECT_EQ(e.Code, 208);
    }
    EXPECT_EQ(fresh->Trace(0)->GetFormat(TFormatType::LogMag).ScaleDiv, 5);
    EXPECT_EQ(fresh->Trace(0)->PhaseOffset, 0);
    fresh.Reset();
  }
}

// A recalled trace makes its buffers as it needs them; what it shows must be what a trace
// set up by hand on the same measurements shows, in every format, over its data, its memory
// and the data math between them. The window hears of the whole recall once.
TEST_F(TraceIniTest, ARecalledTraceShowsWhatALiveOneShowsInEveryFormat) {
  const struct {
    const char* name;
    TDataMath math;
    TTraceDisplay display;
  } configs[] = {
      {"data", TDataMath::Norm, TTraceDisplay::Data},
      {"data / memory with memory", TDataMath::Div, TTraceDisplay::DataAndMemory},
      {"data - memory", TDataMath::Subt, TTraceDisplay::Data},
      {"memory alone", TDataMath::Norm, TTraceDisplay::Memory},
  };
  TScanRange& range = *Channel->Range;
  const auto measure = [&range](double shift) {
    for (int i = 0; i < range.Count(); ++i)
      range.ScanPoint(i)->S21 = TComplex(0.5 * std::cos(0.05 * i + shift), 0.3 * std::sin(0.07 * i - shift));
  };
  for (const auto& config : configs) {
    for (int f = 0; f < FormatCount; ++f) {
      SCOPED_TRACE(std::string(config.name) + ", format " + std::to_string(f));
      Channel->SetTraceCount(1);
      TTrace& live = *Trace(0);
      live.SetParameter(MeasParam::S21);
      measure(0.0);
      live.Recalculate();
      live.StoreDataToMemory();
      measure(0.4);
      live.SetFormatType(static_cast<TFormatType>(f));
      live.SetDataMath(config.math);
      live.SetTraceDisplay(config.display);
      TFastIni saved("");
      Channel->SaveToIni(&saved, Section, 3);

      TRecordingView view;
      TOwned<TChannel> fresh = MakeOwned<TChannel>(&view, Scanner.get());
      const int layoutsBefore = view.Layouts;
      fresh->LoadFromIni(&saved, Section, 3);
      EXPECT_EQ(view.Layouts, layoutsBefore + 1);
      const TTrace& recalled = *fresh->Trace(0);
      EXPECT_TRUE(recalled.TimeData.empty());
      // Only memory that is shown is kept formatted without being asked for.
      EXPECT_EQ(recalled.DisplayMemory.empty(), !recalled.MemoryShown());
      // The same settings by hand, on the measurements and memory the recall brought back.
      fresh->SetTraceCount(2);
      TTrace& byHand = *fresh->Trace(1);
      byHand.SetParameter(MeasParam::S21);
      byHand.Memory = recalled.Memory;
      byHand.SetFormatType(static_cast<TFormatType>(f));
      byHand.SetDataMath(config.math);
      byHand.SetTraceDisplay(config.display);
      byHand.Recalculate();
      EXPECT_EQ(recalled.FormatType, byHand.FormatType);
      EXPECT_EQ(recalled.DataMath, byHand.DataMath);
      EXPECT_EQ(recalled.DisplayData, byHand.DisplayData);
      EXPECT_EQ(recalled.GetDisplayMemory(), byHand.GetDisplayMemory());
      EXPECT_FALSE(recalled.DisplayData.empty());
      fresh.Reset();
    }
  }
}

}  // namespace
