#include <string>

#include "core/FileIO.h"
#include "core/FloatText.h"
#include "traces/Trace.h"

namespace {
// Columns of readouts line up: a blank stands where a minus sign would be. A minus zero
// is written as zero: its sign would take the blank's place and shift the column.
void AppendSigned(std::string& line, double value) {
  if (value == 0) value = 0.0;
  line += ", ";
  if (!(value < 0)) line += ' ';
  line += FormatExponent(value, 8);
}
}  // namespace

// The whole text is built first and replaces the file in one safe step, so a failure is
// reported with the path and its reason and never leaves a half-written or lost file.
void TTrace::SaveDataToFile(const std::string& fileName) {
  std::string text;
  for (std::size_t i = 0; i < DisplayData.size(); ++i) {
    const int point = static_cast<int>(i);
    const TComplex readout = GetPointReadout(point);
    text += FormatExponent(GetPointStimulus(point), 8);
    AppendSigned(text, readout.Re);
    AppendSigned(text, readout.Im);
    text += "\r\n";
  }
  SaveFileBytes(fileName, text);
}
