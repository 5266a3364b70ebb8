#pragma once
// The 16 display formats: a constant table of their defaults, unit texts and step rules,
// and the per-trace record that remembers each format's own scale and reference, so that
// switching back to a format restores what was last used in it.
//
// Unit texts use "`" for the degree sign and "@" for the ohm sign: the program's screen
// fonts draw those two characters so, and the display maps them.

#include <array>
#include <cstdint>
#include <string>

#include "core/FObject.h"
#include "traces/TraceTypes.h"

class TTrace;

// A text of the interface in both languages.
struct TLangText {
  const char* Rus;
  const char* Eng;
  const char* Pick(bool english) const { return english ? Eng : Rus; }
};

struct TFormatInfo {
  double ScaleDiv;  // per division; the full scale on Smith and polar charts
  int ReferencePosition;  // divisions from the bottom of the graph
  double ReferenceValue;
  TLangText ValueUnit;
  bool ValuePrefixed;
  TLangText Value2Unit;
  bool Value2Prefixed;
  TLangText ScaleUnit;  // after the scale and reference values
  TLangText DivUnit;    // the per-division text
  TLangText Name;
  TChartKind ChartKind;
  double StepSize;
  bool RelativeStep;  // the step follows the decade of the value
};

extern const std::array<TFormatInfo, FormatCount> FormatTable;

class TFormat : public TFObject {
 public:
  // Copies the row, the texts in the given language.
  TFormat(TTrace* owner, const TFormatInfo& row, bool english);

  // Only these three change after construction.
  double ScaleDiv;
  double ReferenceValue;
  int ReferencePosition;

  std::string ValueUnit;
  bool ValuePrefixed;
  std::string Value2Unit;
  bool Value2Prefixed;
  std::string ScaleUnit;
  std::string DivUnit;
  std::string Name;
  TChartKind ChartKind;
  double StepSize;
  bool RelativeStep;

 protected:
  ~TFormat() override = default;
  void Init() override {}
};
