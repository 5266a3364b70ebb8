// Touchstone files: the export of a channel's current sweep, the corrected S-parameters as
// other tools and the fixture reader read them, and the two-port network files of the
// adapter and mixer characterisations. Both go out through one line writer.

#include "engine/ranges/Touchstone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/DbAngle.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "engine/CalKitsBase.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"

namespace {

constexpr double ZeroDb = -200.0;  // the dB value of a zero S-parameter
constexpr std::size_t TitleWidth = 31;
constexpr const char* Eol = "\r\n";

// Local date and time, the same whatever the locale.
std::string NowText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return {};
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// How the numbers of the data lines are put. A channel's export aligns its columns (one
// blank before a value that is not negative), writes a minus zero as zero and gives a zero
// value the angle 0. The network files of the adapter and mixer characterisations put
// every number as it comes, the angle of a zero value included.
enum class TLineForm { Aligned, Plain };

// Nine significant digits in exponent form ("1.00000000E+09"). `at` has room for
// ExponentRoom characters.
char* WriteNumber(char* at, double x, TLineForm form) {
  return WriteExponent(at, form == TLineForm::Aligned && x == 0 ? 0.0 : x, 8);
}

// Room for a value column: a tab, a blank and a number.
constexpr std::size_t ColumnRoom = 2 + ExponentRoom;

// A value column behind its tab. Aligned, the number's text starts with a minus exactly
// when x < 0 (a minus zero is written as zero, "NAN" has no sign, "-INF" has), and a
// blank stands in for the minus otherwise.
char* WriteValue(char* at, double x, TLineForm form) {
  *at++ = '\t';
  if (form == TLineForm::Aligned && !(x < 0)) *at++ = ' ';
  return WriteNumber(at, x, form);
}

char* WritePair(char* at, const TComplex& z, std::uint8_t format, TLineForm form) {
  if (format == TouchstoneFormat::RI) return WriteValue(WriteValue(at, z.Re, form), z.Im, form);
  const bool zero = z.IsZero();
  const double angle = zero && form == TLineForm::Aligned ? 0.0 : Degrees(z);
  if (format == TouchstoneFormat::MA)
    at = WriteValue(at, z.Abs(), form);
  else
    at = WriteValue(at, zero ? ZeroDb : DbOf(z), form);
  return WriteValue(at, angle, form);
}

// Whether every number WritePair writes for `z` is finite: a value beyond a double in the
// file's form (a magnitude of 1e308 + 1e308j) has no number there either.
bool WritesFinitePair(const TComplex& z, std::uint8_t format) {
  if (!std::isfinite(z.Re) || !std::isfinite(z.Im)) return false;
  if (format == TouchstoneFormat::RI || z.IsZero()) return true;
  const double level = format == TouchstoneFormat::MA ? z.Abs() : DbOf(z);
  return std::isfinite(level) && std::isfinite(Degrees(z));
}

std::string OptionLine(std::uint8_t format, double z0) {
  return "# Hz S " + TouchstoneFormatKeyword(format) + " R " + FormatGeneral(z0, 6) + Eol;
}

// Saves `header` and then `count` data lines of a frequency and `pairs` value pairs each,
// the line `index` written by `writeLine` (at, index), which returns the line's end; false,
// with the error's text, when the file cannot be written.
// The file goes out in pieces of up to a few megabytes from one buffer made for this save,
// the header at the start of the first: a usual file is one write, which costs the file
// system much less than the same bytes in many small writes, and a huge one holds no more
// memory than a piece. The numbers are written straight into the buffer, so it has room
// for the longest line that can start before a piece is full.
template <class TWriteLine>
bool SaveLines(const std::string& file, const std::string& header, std::size_t count, std::size_t pairs,
               TWriteLine writeLine, std::string* error) {
  constexpr std::size_t MaxPieceSize = 2 * 1024 * 1024;
  const std::size_t lineRoom = ExponentRoom + 2 * pairs * ColumnRoom + 2;
  // The piece is sized for the whole file from a line's usual length (a column with nine
  // significant digits is at most 17 characters: a tab, a blank or a minus, and
  // "1.23456789E-308"); a longer file, or one of longer words, takes more pieces.
  constexpr std::size_t UsualColumn = 18;
  const std::size_t usualLine = (1 + 2 * pairs) * UsualColumn + 2;
  const std::size_t pieceSize = std::min(MaxPieceSize, header.size() + count * usualLine);
  // Not cleared first: every byte handed out is written before.
  const auto buffer = std::make_unique_for_overwrite<char[]>(std::max(pieceSize, header.size()) + lineRoom);
  bool first = true;
  std::size_t next = 0;
  auto nextPiece = [&]() -> std::string_view {
    char* const begin = buffer.get();
    char* at = begin;
    if (std::exchange(first, false)) at = std::copy(header.begin(), header.end(), at);
    for (; next < count && static_cast<std::size_t>(at - begin) < pieceSize; ++next) {
      at = writeLine(at, next);
      *at++ = '\r';
      *at++ = '\n';
    }
    return {begin, static_cast<std::size_t>(at - begin)};
  };
  try {
    SaveFilePieces(file, nextPiece);
  } catch (const EFileError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

// What SaveLines saves, as one text.
template <class TWriteLine>
std::string LinesText(const std::string& header, std::size_t count, std::size_t pairs, TWriteLine writeLine) {
  const auto line = std::make_unique_for_overwrite<char[]>(ExponentRoom + 2 * pairs * ColumnRoom + 2);
  std::string text = header;
  for (std::size_t i = 0; i < count; ++i) {
    char* at = writeLine(line.get(), i);
    *at++ = '\r';
    *at++ = '\n';
    text.append(line.get(), at);
  }
  return text;
}

// The lines of a two-port network in dB, as both the file and its text are written: the
// frequency, then S11, S21, S12 and S22.
class TS2PLines {
 public:
  TS2PLines(const TDoubles& freq, const TComplexes& s11, const TComplexes& s21, const TComplexes& s12,
            const TComplexes& s22)
      : Freq(freq), Columns{&s11, &s21, &s12, &s22} {}
  // Whether every S vector has a value for each frequency.
  bool Match() const {
    return std::all_of(std::begin(Columns), std::end(Columns),
                       [this](const TComplexes* column) { return column->size() == Freq.size(); });
  }
  std::size_t Count() const { return Freq.size(); }
  static constexpr std::size_t Pairs = 4;
  char* operator()(char* at, std::size_t i) const {
    at = WriteNumber(at, Freq[i], TLineForm::Plain);
    for (const TComplexes* column : Columns) at = WritePair(at, (*column)[i], TouchstoneFormat::DB, TLineForm::Plain);
    return at;
  }

 private:
  const TDoubles& Freq;
  const TComplexes* Columns[Pairs];
};

}  // namespace

std::string TouchstoneFormatKeyword(std::uint8_t format) {
  switch (format) {
    case TouchstoneFormat::RI: return "RI";
    case TouchstoneFormat::MA: return "MA";
    case TouchstoneFormat::DB: return "DB";
    default: return {};
  }
}

std::string TouchstoneFormatTitle(std::uint8_t format) {
  switch (format) {
    case TouchstoneFormat::RI: return "Re/Im";
    case TouchstoneFormat::MA: return "Mag/Ang";
    case TouchstoneFormat::DB: return "dB/Ang";
    default: return {};
  }
}

std::string SParameterName(TMeasParam param) {
  switch (param) {
    case MeasParam::S11: return "S11";
    case MeasParam::S21: return "S21";
    case MeasParam::S12: return "S12";
    case MeasParam::S22: return "S22";
    default: return {};
  }
}

std::vector<TMeasParam> TouchstoneParameters(std::uint8_t fileType, int port2) {
  if (fileType == 1) return {MeasParam::S11, MeasParam::S21, MeasParam::S12, MeasParam::S22};
  return {port2 == 0 ? MeasParam::S11 : MeasParam::S22};
}

int SourcePortOf(TMeasParam param) { return param >= MeasParam::S12 ? 1 : 0; }

std::string UnmeasuredParametersMessage(const TScanRange& range, std::uint8_t fileType, int port2) {
  std::string names;
  for (TMeasParam param : TouchstoneParameters(fileType, port2)) {
    if (range.HoldsCurrentData(param)) continue;
    if (!names.empty()) names += ", ";
    names += SParameterName(param);
  }
  if (names.empty()) return {};
  return std::string(LangText("Not measured, written as zeros: ", "Не измерены, записаны нулями: ")) + names;
}

namespace {

// A channel's export: its header lines and, through the call operator, its data lines.
class TExportLines {
 public:
  TExportLines(const TScanRange& range, std::uint8_t fileType, std::uint8_t format, int port2)
      : Range(range), Params(TouchstoneParameters(fileType, port2)), Format(format) {
    FindPointsWithoutValue();
  }

  std::string Header() const {
    std::string text;
    text += "! " + (Device ? Device->GetIdentification() : std::string()) + Eol;
    text += std::string("! ") + LangText("Date: ", "Дата: ") + NowText() + Eol;
    text += std::string("! ") + LangText("Data: Format (Calibration Info)", "Данные: Формат (Калибровка)") + Eol;
    text += std::string("! ") + LangText("Freq          ", "Частота       ");
    for (TMeasParam param : Params) {
      const int source = SourcePortOf(param);
      const int receiver = (param == MeasParam::S21 || param == MeasParam::S22) ? 1 : 0;
      std::string title = SParameterName(param) + ": " + TouchstoneFormatTitle(Format);
      // A column of zeros says so in the header that readers skip, so the file keeps its
      // lines and columns and a person still sees it is no matched, isolated port.
      std::string label;
      if (Range.HoldsCurrentData(param)) Range.GetCorrectionLabel(source, receiver, label, param);
      else label = LangText("not measured", "не измерено");
      if (!label.empty()) title += " (" + label + ")";
      const std::size_t width = Utf8Length(title);
      if (width < TitleWidth) title.append(TitleWidth - width, ' ');
      text += '\t' + title;
    }
    text += Eol;
    if (!LeftOut.empty()) {
      text += std::string("! ") + LangText("Points without a value, left out: ", "Точки без значения, пропущены: ") +
              PointRanges(LeftOut) + Eol;
    }
    text += OptionLine(Format, GetSystemZ0());
    return text;
  }
  std::size_t Count() const {
    return LeftOut.empty() ? static_cast<std::size_t>(std::max(Range.Count(), 0)) : Kept.size();
  }
  std::size_t Pairs() const { return Params.size(); }
  char* operator()(char* at, std::size_t line) const {
    const int i = LeftOut.empty() ? static_cast<int>(line) : Kept[line];
    at = WriteNumber(at, Range.GetPointFrequency(i), TLineForm::Aligned);
    // A parameter the points do not hold for the current sweep is written as zeros.
    for (TMeasParam param : Params)
      at = WritePair(at, Range.HoldsCurrentData(param) ? *Range.GetSParameter(param, i) : TScanRange::ComplexZero, Format,
                     TLineForm::Aligned);
    return at;
  }

 private:
  const TScanRange& Range;
  std::vector<TMeasParam> Params;
  std::uint8_t Format;
  // A point with no value (a de-embedding that made it NaN) is left out and named in a
  // comment: "NAN" is no number to any reader, the program's own included, and would
  // make the whole file unreadable. Kept lists the points written, only when some are not.
  std::vector<int> Kept;
  std::vector<int> LeftOut;

  void FindPointsWithoutValue() {
    const int count = std::max(Range.Count(), 0);
    for (int i = 0; i < count; ++i) {
      bool valued = std::isfinite(Range.GetPointFrequency(i));
      for (TMeasParam param : Params)
        valued = valued && (!Range.HoldsCurrentData(param) || WritesFinitePair(*Range.GetSParameter(param, i), Format));
      if (!valued) {
        if (LeftOut.empty()) {
          Kept.reserve(static_cast<std::size_t>(count));
          for (int k = 0; k < i; ++k) Kept.push_back(k);
        }
        LeftOut.push_back(i);
      } else if (!LeftOut.empty()) {
        Kept.push_back(i);
      }
    }
  }

  // "3, 7-9": the points' numbers from 1, runs joined.
  static std::string PointRanges(const std::vector<int>& points) {
    std::string text;
    for (std::size_t k = 0; k < points.size();) {
      std::size_t end = k;
      while (end + 1 < points.size() && points[end + 1] == points[end] + 1) ++end;
      if (!text.empty()) text += ", ";
      text += std::to_string(points[k] + 1);
      if (end > k) text += "-" + std::to_string(points[end] + 1);
      k = end + 1;
    }
    return text;
  }
};

}  // namespace

bool TScanRange::SaveTouchstone(const std::string& file, std::uint8_t fileType, std::uint8_t format, int port2,
                                std::string* error) const {
  // A file without a format keyword would be read by nobody.
  if (TouchstoneFormatKeyword(format).empty()) {
    if (error) *error = LangText("Unknown Touchstone data format", "Неизвестный формат данных Touchstone");
    return false;
  }
  const TExportLines lines(*this, fileType, format, port2);
  // The comment lines stay UTF-8, unlike the program's other files: a Touchstone file is
  // made for other tools, and the common readers refuse the Russian letters in code page
  // 1251. An English header is ASCII, the same bytes either way.
  return SaveLines(file, lines.Header(), lines.Count(), lines.Pairs(), lines, error);
}

std::string TScanRange::TouchstoneText(std::uint8_t fileType, std::uint8_t format, int port2) const {
  const TExportLines lines(*this, fileType, format, port2);
  return LinesText(lines.Header(), lines.Count(), lines.Pairs(), lines);
}

std::string S2PFileText(double z0, const TDoubles& freq, const TComplexes& s11, const TComplexes& s21,
                        const TComplexes& s12, const TComplexes& s22) {
  const TS2PLines lines(freq, s11, s21, s12, s22);
  if (!lines.Match()) throw std::invalid_argument("the S-parameter data do not match the frequency list");
  return LinesText(OptionLine(TouchstoneFormat::DB, z0), lines.Count(), TS2PLines::Pairs, lines);
}

bool WriteS2PFile(const std::string& fileName, double z0, const TDoubles& freq, const TComplexes& s11,
                  const TComplexes& s21, const TComplexes& s12, const TComplexes& s22, std::string* error) {
  const TS2PLines lines(freq, s11, s21, s12, s22);
  if (!lines.Match()) {
    if (error)
      *error = LangText("The S-parameter data do not match the frequency list",
                        "Данные S-параметров не соответствуют списку частот");
    return false;
  }
  return SaveLines(fileName, OptionLine(TouchstoneFormat::DB, z0), lines.Count(), TS2PLines::Pairs, lines, error);
}
