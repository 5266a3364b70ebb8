// A whole channel's state on arbitrary bytes, loaded into a real channel with the real
// calibration data: the scan range, the calibration selections and loss tables, the
// channel keys and every trace with its markers, limit line and ripple limit. Every
// setting stays inside its range; saved, loaded into a fresh channel and saved again, the
// text is the same.
//
// A trace section naming a parameter or source port that does not exist stops the load
// with the command error that setting raises; what was loaded before it stays, and must
// round-trip like any other state. Two things the state rules themselves change are left
// out of the comparison, each explained where it is handled: the active index of a trace
// without enabled markers, and traces the stopped load never reached.
//
// With KVEZO_FUZZ_DIFF set in the environment, a differing pair of saves is printed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "calibration/CalData.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "engine/ranges/ScanRange.h"
#include "tests/fuzz/CalDataFuzz.h"
#include "tests/fuzz/RangeFuzz.h"
#include "tests/support/QuietView.h"
#include "traces/Channel.h"
#include "traces/LimitLine.h"
#include "traces/LimitTables.h"
#include "traces/Marker.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"

namespace {

const std::string Section = "Channel0";
constexpr int AllParts = 3;

bool IsKnownParameter(TMeasParam p) {
  return p <= MeasParam::S22 || (p >= MeasParam::R1 && p <= MeasParam::B) || p == MeasParam::PowerSensor;
}

void CheckTrace(const TTrace& t, std::size_t points) {
  FuzzCheck(IsKnownParameter(t.Parameter), "an unknown parameter");
  FuzzCheck(t.SPort == 0 || t.SPort == 1, "the source port is no port");
  FuzzCheck(static_cast<int>(t.FormatType) < FormatCount, "an unknown format");
  FuzzCheck(static_cast<int>(t.DataMath) <= 4 && static_cast<int>(t.ConvFunction) <= 7 &&
                static_cast<int>(t.TraceDisplay) <= 3 && static_cast<int>(t.TransformType) <= 2 &&
                static_cast<int>(t.GatingType) <= 1 && static_cast<int>(t.GatingShape) <= 3,
            "an enumerated setting outside its list");
  FuzzCheck(t.Memory.empty() || t.Memory.size() == points, "a memory that misses the sweep");
  FuzzCheck(t.DisplayData.size() == points, "displayed data that misses the sweep");
  const TMarkers& markers = *t.Markers;
  FuzzCheck(TMarkers::IsValidIndex(markers.ActiveMarkerIndex), "the active marker is no marker");
  for (int j = 0; j < TMarkers::MarkerCount; ++j) {
    const double position = markers.Marker(j)->Position;
    FuzzCheck(position >= 0 && position <= 1, "a marker off its axis");
  }
  FuzzCheck(t.LimitLine->Count() <= MaxLimitTableRows && t.RippleLimit->Count() <= MaxLimitTableRows,
            "more limit rows than a sweep has points");
}

void CheckChannel(const TChannel& c) {
  CheckRangeSettings(*c.Range);
  CheckCalSelections(CalDataOf(*c.CalData));
  FuzzCheck(c.Count() >= 1 && c.Count() <= TChannel::MaxTraces, "a trace count out of range");
  FuzzCheck(c.ActiveTraceIndex >= 0 && c.ActiveTraceIndex < c.Count(), "the active trace is no trace");
  FuzzCheck(static_cast<int>(c.MarkerAlign) <= 2, "an unknown marker alignment");
  FuzzCheck(c.MarkerAlign != TMarkerAlign::Hor || c.MarkersCoupled, "horizontal alignment of uncoupled markers");
  for (int i = 0; i < c.Count(); ++i) {
    FuzzCheck(c.Trace(i)->Index == i, "a trace out of its place");
    CheckTrace(*c.Trace(i), static_cast<std::size_t>(c.Range->Count()));
  }
}

// A trace whose markers are all disabled keeps whatever active index it had, and saves
// it; loaded back, a disabled marker cannot become active and the index is 0. The index
// of no enabled marker means nothing, so its key is left out of the comparison.
TStrings WithoutIdleActiveMarkers(const TChannel& channel, TStrings lines) {
  std::set<std::string> idle;
  for (int i = 0; i < channel.Count(); ++i) {
    const TMarkers& markers = *channel.Trace(i)->Markers;
    bool any = false;
    for (int j = 0; j < TMarkers::MarkerCount; ++j) any = any || markers.Marker(j)->Enabled;
    if (!any) idle.insert("[" + Section + "\\Trace" + std::to_string(i) + "]");
  }
  std::string current;
  std::erase_if(lines, [&](const std::string& line) {
    if (line.starts_with("[")) current = line;
    return idle.contains(current) && line.starts_with("ActiveMarkerIndex=");
  });
  // A section left with no key is not written at all.
  TStrings kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool header = lines[i].starts_with("[");
    const bool empty = header && (i + 1 == lines.size() || lines[i + 1].empty() || lines[i + 1].starts_with("["));
    if (!empty) {
      kept.push_back(lines[i]);
    } else if (i + 1 < lines.size() && lines[i + 1].empty()) {
      ++i;
    }
  }
  return kept;
}

TStrings Saved(TChannel& channel) {
  TFastIni ini("");
  channel.SaveToIni(&ini, Section, AllParts);
  return ini.GetStrings();
}

// A fresh channel loaded from saved lines, which must load without an error.
TOwned<TChannel> LoadedFrom(const TStrings& lines, TQuietView& view) {
  TFastIni copy("");
  copy.SetStrings(lines);
  TOwned<TChannel> channel = MakeOwned<TChannel>(&view);
  channel->LoadFromIni(&copy, Section, AllParts);
  CheckChannel(*channel);
  return channel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InstallFuzzInstrument();
  InstallCalDataFactory();
  // Network names without a folder are looked up in the scratch folder's fixture folder.
  SetDataRoot(TFuzzFolder::Instance().Path("data"));
  const std::string path = TFuzzFolder::Instance().Path("state.sta");
  WriteFuzzFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  {
    TFastIni state(path);
    // Windows outlive their channels.
    TQuietView views[3];
    TOwned<TChannel> first = MakeOwned<TChannel>(&views[0]);
    bool complete = true;
    try {
      first->LoadFromIni(&state, Section, AllParts);
    } catch (const ECommandError&) {
      complete = false;  // a parameter or source port that does not exist
    }
    CheckChannel(*first);

    TStrings saved = Saved(*first);
    TOwned<TChannel> second = LoadedFrom(saved, views[1]);
    TStrings again = Saved(*second);
    TChannel* source = first.get();
    TOwned<TChannel> third;
    if (!complete) {
      // The traces after the refused key were never loaded: they keep the defaults they
      // were built with, which the sweep's time limits clamp at their first load. The
      // round trip starts from the channel that loaded them.
      third = LoadedFrom(again, views[2]);
      saved = std::move(again);
      again = Saved(*third);
      source = second.get();
    }
    const TStrings expected = WithoutIdleActiveMarkers(*source, saved);
    if (again != expected && std::getenv("KVEZO_FUZZ_DIFF")) {
      for (const auto& l : expected) std::fprintf(stderr, "A %s\n", l.c_str());
      for (const auto& l : again) std::fprintf(stderr, "B %s\n", l.c_str());
    }
    FuzzCheck(again == expected, "the second save differs from the first");
  }
  TAppContext::Instance().Reset();
  return 0;
}
