// The limit line and the ripple limit of a channel's active trace: their tables as
// numeric arrays, the test switches and results, the reports, the drawing and the
// offsets. The tests belong to the trace; these members read what the last test left,
// except the full limit report, which evaluates the table at the call over the same
// points the test takes (traces/LimitTest.h).
//
// A table write checks the whole array before it touches the table (shape, count, every
// value a finite number) and runs inside the table's update bracket, so a table of
// thousands of rows reruns the test and redraws once, not once per value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "traces/LimitLine.h"
#include "traces/LimitTest.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "traces/TracePoints.h"
#include "ui/model/Main.h"

namespace {

constexpr const char* Limit = "ISCPI_CALCulate_SELected_LIMit";
constexpr const char* LimitDisplay = "ISCPI_CALCulate_SELected_LIMit_DISPlay";
constexpr const char* LimitReport = "ISCPI_CALCulate_SELected_LIMit_REPort";
constexpr const char* LimitOffset = "ISCPI_CALCulate_SELected_LIMit_OFFSet";
constexpr const char* Ripple = "ISCPI_CALCulate_SELected_RLIMit";
constexpr const char* RippleDisplay = "ISCPI_CALCulate_SELected_RLIMit_DISPlay";
constexpr const char* RippleReport = "ISCPI_CALCulate_SELected_RLIMit_REPort";

constexpr int SegmentWidth = 5;  // type, stimulus begin and end, response begin and end
constexpr int BandWidth = 4;     // type, stimulus begin and end, ripple limit

TLimitLine& NodeLimitLine(const TNode& node) { return *NodeActiveTrace(node).LimitLine; }
TRippleLimit& NodeRippleLimit(const TNode& node) { return *NodeActiveTrace(node).RippleLimit; }

// The interface exchanges limit types as 0 OFF, 1 MAX, 2 MIN: the table's codes with MAX
// and MIN swapped.
double InterfaceLimitCode(TLimitType type) {
  switch (type) {
    case TLimitType::Off: return 0;
    case TLimitType::Max: return 1;
    default: return 2;
  }
}
constexpr TLimitType LimitTypeOfCode[] = {TLimitType::Off, TLimitType::Max, TLimitType::Min};

// A table array as sent: its elements from the first, whatever its lower bound, the row
// count of its first element, and every value of the rows converted and finite. The type
// codes are left to the write's own loop.
struct TTableArray {
  const Variant* Array = nullptr;
  std::int32_t Rows = 0;
  std::vector<double> Values;  // (width - 1) per row, the type codes left out

  double Value(int row, int column) const {
    return Values[static_cast<std::size_t>(row) * static_cast<std::size_t>(RowValues) +
                  static_cast<std::size_t>(column)];
  }
  // The row's type code rounded to the nearest integer, ties to even; -1 when it is no
  // code from 0 to `highest`.
  int TypeCode(int row, int highest) const {
    const std::size_t at = 1 + static_cast<std::size_t>(row) * static_cast<std::size_t>(RowValues + 1);
    const double code = std::nearbyint(VariantToDouble(Array->element(at)));
    return code >= 0 && code <= highest ? static_cast<int>(code) : -1;
  }
  int RowValues = 0;
};

TTableArray ReadTableArray(const Variant& arg, int width, std::int64_t maxRows) {
  if (!arg.isArray() || arg.arraySize() == 0) Raise(CommandError::InvalidLimitData);
  TTableArray table;
  table.Array = &arg;
  table.RowValues = width - 1;
  table.Rows = VariantToInt(arg.element(0));
  const std::int64_t expected = std::int64_t{width} * table.Rows + 1;
  if (table.Rows < 0 || expected != static_cast<std::int64_t>(arg.arraySize()) || table.Rows > maxRows)
    Raise(CommandError::InvalidLimitData);
  table.Values.reserve(static_cast<std::size_t>(table.Rows) * static_cast<std::size_t>(table.RowValues));
  for (std::int32_t r = 0; r < table.Rows; ++r) {
    for (int c = 0; c < table.RowValues; ++c) {
      const std::size_t at = 1 + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + 1 +
                             static_cast<std::size_t>(c);
      const double v = VariantToDouble(arg.element(at));
      if (!std::isfinite(v)) Raise(CommandError::DataOutOfRange);
      table.Values.push_back(v);
    }
  }
  return table;
}

// Runs `write` inside the table's update bracket: one notification at the end when
// anything changed, also when the write ends in an error.
template <class Table, class Write>
void WriteInBracket(Table& table, Write write) {
  table.BeginUpdate();
  try {
    write();
  } catch (...) {
    table.EndUpdate();
    throw;
  }
  table.EndUpdate();
}

Variant LimitTableArray(const TLimitLine& line) {
  const int n = line.Count();
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(SegmentWidth) * static_cast<std::size_t>(n) + 1);
  out.push_back(n);
  for (int i = 0; i < n; ++i) {
    out.push_back(InterfaceLimitCode(line.GetType(i)));
    out.push_back(line.GetStimulusBeg(i));
    out.push_back(line.GetStimulusEnd(i));
    out.push_back(line.GetResponseBeg(i));
    out.push_back(line.GetResponseEnd(i));
  }
  return Variant(std::move(out));
}

// Cleared, then each segment inserted and set; a bad type code stops the write with the
// segments before it and the inserted copy in place.
void WriteLimitTable(TLimitLine& line, const Variant& arg) {
  const TTableArray data = ReadTableArray(arg, SegmentWidth, std::numeric_limits<std::int32_t>::max());
  WriteInBracket(line, [&] {
    line.Clear();
    for (int i = 0; i < data.Rows; ++i) {
      line.InsertSegment(i);
      const int code = data.TypeCode(i, 2);
      if (code < 0) Raise(CommandError::InvalidLimitData);
      line.SetType(i, LimitTypeOfCode[code]);
      line.SetStimulusBeg(i, data.Value(i, 0));
      line.SetStimulusEnd(i, data.Value(i, 1));
      line.SetResponseBeg(i, data.Value(i, 2));
      line.SetResponseEnd(i, data.Value(i, 3));
    }
  });
}

Variant RippleTableArray(const TRippleLimit& ripple) {
  const int n = ripple.Count();
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(BandWidth) * static_cast<std::size_t>(n) + 1);
  out.push_back(n);
  for (int i = 0; i < n; ++i) {
    out.push_back(ripple.GetType(i) == TRippleLimitType::Off ? 0 : 1);
    out.push_back(ripple.GetStimulusBeg(i));
    out.push_back(ripple.GetStimulusEnd(i));
    out.push_back(ripple.GetValue(i));
  }
  return Variant(std::move(out));
}

// As the limit table; more bands than InsertBand makes are refused before the table is
// touched, since the band setters would have no band to write.
void WriteRippleTable(TRippleLimit& ripple, const Variant& arg) {
  const TTableArray data = ReadTableArray(arg, BandWidth, TRippleLimit::MaxInsertedBands);
  WriteInBracket(ripple, [&] {
    ripple.Clear();
    for (int i = 0; i < data.Rows; ++i) {
      ripple.InsertBand(i);
      const int code = data.TypeCode(i, 1);
      if (code < 0) Raise(CommandError::InvalidLimitData);
      ripple.SetType(i, static_cast<TRippleLimitType>(code));
      ripple.SetStimulusBeg(i, data.Value(i, 0));
      ripple.SetStimulusEnd(i, data.Value(i, 1));
      ripple.SetValue(i, data.Value(i, 2));
    }
  });
}

// Per point of the displayed data: stimulus, result (-1 uncovered, 0 failed by some
// covering segment, 1 passed), the last covering MAX segment's line and the last covering
// MIN segment's line (0 where none covers).
Variant FullLimitReport(const TTrace& trace) {
  const std::size_t n = trace.DisplayData.size();
  std::vector<double> out(4 * n);
  for (std::size_t j = 0; j < n; ++j) {
    out[4 * j] = trace.GetPointStimulus(static_cast<int>(j));
    out[4 * j + 1] = -1;
  }
  const TLimitLine& line = *trace.LimitLine;
  const TTracePoints points(trace);
  for (int s = 0; s < line.Count(); ++s) {
    const TLimitType type = line.GetType(s);
    if (type == TLimitType::Off) continue;
    const std::size_t column = type == TLimitType::Max ? 2 : 3;
    const TCoveredPoints span = CoveredPoints(points, line.GetStimulusBegOfs(s), line.GetStimulusEndOfs(s));
    for (int j = span.First; j < span.Stop; ++j) {
      const std::size_t k = 4 * static_cast<std::size_t>(j);
      const double limit = LimitAt(line, s, out[k]);
      out[k + column] = limit;
      if (!PassesLimit(type, points.GetPointValue(j), limit))
        out[k + 1] = 0;
      else if (out[k + 1] == -1)
        out[k + 1] = 1;
    }
  }
  return Variant(std::move(out));
}

// The stimulus of each listed failing point. The list outlives a change of the point count
// while the test is off: an entry past the present points gives NaN.
Variant FailingStimuli(const TTrace& trace) {
  const TLimitLine& line = *trace.LimitLine;
  const std::vector<int>& fails = line.GetFailPoints();
  const int points = static_cast<int>(trace.DisplayData.size());
  std::vector<double> out;
  out.reserve(fails.size());
  for (int p : fails)
    out.push_back(p >= 0 && p < points ? trace.GetPointStimulus(p) : std::numeric_limits<double>::quiet_NaN());
  return Variant(std::move(out));
}

// m, then per band not OFF: its number, the spread of the last test, 1 when the band's
// limit lies below that spread.
Variant RippleReportArray(const TRippleLimit& ripple) {
  std::vector<double> out{0};
  for (int b = 0; b < ripple.Count(); ++b) {
    if (ripple.GetType(b) == TRippleLimitType::Off) continue;
    const double spread = ripple.GetBandMax(b) - ripple.GetBandMin(b);
    out.push_back(b + 1);
    out.push_back(spread);
    out.push_back(ripple.GetValue(b) < spread ? 1 : 0);
    out[0] += 1;
  }
  return Variant(std::move(out));
}

void RegisterLimit(TMemberTable& table) {
  table.Get(Limit, "DATA", [](const TNode& node, TArgs) { return LimitTableArray(NodeLimitLine(node)); });
  table.Put(Limit, "DATA", [](const TNode& node, TArgs args) {
    WriteLimitTable(NodeLimitLine(node), args[0]);
    return Variant();
  });
  table.Get(Limit, "FAIL", [](const TNode& node, TArgs) { return Variant(NodeLimitLine(node).GetFail()); });
  table.Get(Limit, "STATe", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).LimitTest); });
  table.Put(Limit, "STATe", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetLimitTest(args[0].asBool());
    return Variant();
  });

  table.Get(LimitDisplay, "STATe", [](const TNode& node, TArgs) { return Variant(NodeLimitLine(node).GetShowLimit()); });
  table.Put(LimitDisplay, "STATe", [](const TNode& node, TArgs args) {
    NodeLimitLine(node).SetShowLimit(args[0].asBool());
    return Variant();
  });

  table.Get(LimitReport, "ALL", [](const TNode& node, TArgs) { return FullLimitReport(NodeActiveTrace(node)); });
  table.Get(LimitReport, "DATA", [](const TNode& node, TArgs) { return FailingStimuli(NodeActiveTrace(node)); });
  table.Get(LimitReport, "POINts", [](const TNode& node, TArgs) {
    return Variant(std::int32_t{NodeLimitLine(node).GetFailPointCount()});
  });

  table.Get(LimitOffset, "AMPLitude", [](const TNode& node, TArgs) {
    return Variant(NodeLimitLine(node).GetResponseOffset());
  });
  table.Put(LimitOffset, "AMPLitude", [](const TNode& node, TArgs args) {
    NodeLimitLine(node).SetResponseOffset(args[0].asDouble());
    return Variant();
  });
  table.Get(LimitOffset, "STIMulus", [](const TNode& node, TArgs) {
    return Variant(NodeLimitLine(node).GetStimulusOffset());
  });
  table.Put(LimitOffset, "STIMulus", [](const TNode& node, TArgs args) {
    NodeLimitLine(node).SetStimulusOffset(args[0].asDouble());
    return Variant();
  });
  // The soft key's own handler: the main window's active trace, whatever channel the node
  // holds.
  table.Method(LimitOffset, "MARKer", [](const TNode&, TArgs) {
    MainModel().btLimitMarkerOfsClick(nullptr);
    return Variant();
  });
}

void RegisterRipple(TMemberTable& table) {
  table.Get(Ripple, "DATA", [](const TNode& node, TArgs) { return RippleTableArray(NodeRippleLimit(node)); });
  table.Put(Ripple, "DATA", [](const TNode& node, TArgs args) {
    WriteRippleTable(NodeRippleLimit(node), args[0]);
    return Variant();
  });
  table.Get(Ripple, "FAIL", [](const TNode& node, TArgs) { return Variant(NodeRippleLimit(node).GetFail()); });
  table.Get(Ripple, "STATe", [](const TNode& node, TArgs) { return Variant(NodeActiveTrace(node).RippleLimitTest); });
  table.Put(Ripple, "STATe", [](const TNode& node, TArgs args) {
    NodeActiveTrace(node).SetRippleLimitTest(args[0].asBool());
    return Variant();
  });

  table.Get(RippleDisplay, "LINE", [](const TNode& node, TArgs) { return Variant(NodeRippleLimit(node).GetShowLimit()); });
  table.Put(RippleDisplay, "LINE", [](const TNode& node, TArgs args) {
    NodeRippleLimit(node).SetShowLimit(args[0].asBool());
    return Variant();
  });
  table.Get(RippleDisplay, "SELect", [](const TNode& node, TArgs) {
    return Variant(std::int32_t{NodeRippleLimit(node).GetShowBand() + 1});
  });
  table.Put(RippleDisplay, "SELect", [](const TNode& node, TArgs args) {
    NodeRippleLimit(node).SetShowBand(ZeroBased(args[0].asInt()));
    return Variant();
  });
  table.Get(RippleDisplay, "Value", [](const TNode& node, TArgs) {
    return Variant(NodeRippleLimit(node).GetShowValueText());
  });
  table.Put(RippleDisplay, "Value", [](const TNode& node, TArgs args) {
    NodeRippleLimit(node).SetShowValueText(args[0].asString());
    return Variant();
  });

  table.Get(RippleReport, "DATA", [](const TNode& node, TArgs) { return RippleReportArray(NodeRippleLimit(node)); });
}

}  // namespace

void RegisterLimitMembers(TMemberTable& table) {
  RegisterLimit(table);
  RegisterRipple(table);
}
