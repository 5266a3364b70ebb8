// Touchstone files: the export of a channel's current sweep, the corrected S-parameters as
// other tools and the fixture reader read them, and the two-port network files of the
// adapter and mixer characterisations. Both go out through one line writer.

#include "engine/ranges/Touchstone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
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

// Nine significant digits in exponent form ("1.00000000E+09").
void AppendNumber(std::string& text, double x, TLineForm form) {
  AppendExponent(text, form == TLineForm::Aligned && x == 0 ? 0.0 : x, 8);
}

// A value column behind its tab. The column is put together in a buffer, the minus of a
// negative number taking the aligning blank's place, and appended once.
void AppendValue(std::string& line, double x, TLineForm form) {
  char column[2 + ExponentRoom];
  char* const number = column + 2;
  const bool aligned = form == TLineForm::Aligned;
  // The same text as AppendNumber.
  char* const end = WriteExponent(number, aligned && x == 0 ? 0.0 : x, 8);
  const bool blank = aligned && *number != '-';
  column[0] = '\t';
  column[1] = blank ? ' ' : '\t';
  line.append(column + (blank ? 0 : 1), end);
}

void AppendPair(std::string& line, const TComplex& z, std::uint8_t format, TLineForm form) {
  if (format == TouchstoneFormat::RI) {
    AppendValue(line, z.Re, form);
    AppendValue(line, z.Im, form);
    return;
  }
  const bool zero = z.IsZero();
  const double angle = zero && form == TLineForm::Aligned ? 0.0 : Degrees(z);
  if (format == TouchstoneFormat::MA)
    AppendValue(line, z.Abs(), form);
  else
    AppendValue(line, zero ? ZeroDb : DbOf(z), form);
  AppendValue(line, angle, form);
}

std::string OptionLine(std::uint8_t format, double z0) {
  return "# Hz S " + TouchstoneFormatKeyword(format) + " R " + FormatGeneral(z0, 6) + Eol;
}

// The buffer the lines of a save go out through, kept from save to save.
thread_local std::string LineBuffer;

// Saves `header` and then the `count` data lines that `appendLine` (line, index) makes,
// a piece at a time; false, with the error's text, when the file cannot be written.
template <class TAppendLine>
bool SaveLines(const std::string& file, const std::string& header, std::size_t count, TAppendLine appendLine,
               std::string* error) {
  constexpr std::size_t PieceSize = 64 * 1024;
  bool headerGiven = false;
  std::size_t next = 0;
  auto nextPiece = [&]() -> std::string_view {
    if (!std::exchange(headerGiven, true)) return header;
    LineBuffer.clear();
    LineBuffer.reserve(PieceSize + 256);
    for (; next < count && LineBuffer.size() < PieceSize; ++next) {
      appendLine(LineBuffer, next);
      LineBuffer += Eol;
    }
    return LineBuffer;
  };
  try {
    SaveFilePieces(file, nextPiece);
  } catch (const EFileError& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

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

bool TScanRange::SaveTouchstone(const std::string& file, std::uint8_t fileType, std::uint8_t format, int port2,
                                std::string* error) const {
  // A file without a format keyword would be read by nobody.
  if (TouchstoneFormatKeyword(format).empty()) {
    if (error) *error = LangText("Unknown Touchstone data format", "Неизвестный формат данных Touchstone");
    return false;
  }
  const std::vector<TMeasParam> params = TouchstoneParameters(fileType, port2);

  std::string text;
  text += "! " + (Device ? Device->GetIdentification() : std::string()) + Eol;
  text += std::string("! ") + LangText("Date: ", "Дата: ") + NowText() + Eol;
  text += std::string("! ") + LangText("Data: Format (Calibration Info)", "Данные: Формат (Калибровка)") + Eol;
  text += std::string("! ") + LangText("Freq          ", "Частота       ");
  for (TMeasParam param : params) {
    const int source = SourcePortOf(param);
    const int receiver = (param == MeasParam::S21 || param == MeasParam::S22) ? 1 : 0;
    std::string title = SParameterName(param) + ": " + TouchstoneFormatTitle(format);
    std::string label;
    if (HoldsCurrentData(param)) GetCorrectionLabel(source, receiver, label, param);
    if (!label.empty()) title += " (" + label + ")";
    const std::size_t width = Utf8Length(title);
    if (width < TitleWidth) title.append(TitleWidth - width, ' ');
    text += '\t' + title;
  }
  text += Eol;
  text += OptionLine(format, GetSystemZ0());
  // The comment lines stay UTF-8, unlike the program's other files: a Touchstone file is
  // made for other tools, and the common readers refuse the Russian letters in code page
  // 1251. An English header is ASCII, the same bytes either way.
  return SaveLines(
      file, text, static_cast<std::size_t>(std::max(Count(), 0)),
      [&](std::string& line, std::size_t point) {
        const int i = static_cast<int>(point);
        AppendNumber(line, GetPointFrequency(i), TLineForm::Aligned);
        // A parameter the points do not hold for the current sweep is written as zeros.
        for (TMeasParam param : params)
          AppendPair(line, HoldsCurrentData(param) ? *GetSParameter(param, i) : ComplexZero, format, TLineForm::Aligned);
      },
      error);
}

bool WriteS2PFile(const std::string& fileName, double z0, const TDoubles& freq, const TComplexes& s11,
                  const TComplexes& s21, const TComplexes& s12, const TComplexes& s22, std::string* error) {
  const std::size_t n = freq.size();
  if (s11.size() != n || s21.size() != n || s12.size() != n || s22.size() != n) {
    if (error)
      *error = LangText("The S-parameter data do not match the frequency list",
                        "Данные S-параметров не соответствуют списку частот");
    return false;
  }
  const TComplexes* columns[] = {&s11, &s21, &s12, &s22};
  return SaveLines(
      fileName, OptionLine(TouchstoneFormat::DB, z0), n,
      [&](std::string& line, std::size_t i) {
        AppendNumber(line, freq[i], TLineForm::Plain);
        for (const TComplexes* column : columns) AppendPair(line, (*column)[i], TouchstoneFormat::DB, TLineForm::Plain);
      },
      error);
}
