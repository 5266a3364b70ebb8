// Touchstone export of a channel's current sweep: the corrected S-parameters as other
// tools and the fixture reader read them.

#include "engine/ranges/Touchstone.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Nine significant digits in exponent form ("1.00000000E+09"), a minus zero as zero.
// `at` has room for ExponentRoom characters.
char* WriteNumber(char* at, double x) { return WriteExponent(at, x == 0 ? 0.0 : x, 8); }

// Room for a value column: a tab, a blank and a number.
constexpr std::size_t ColumnRoom = 2 + ExponentRoom;

// A value column: one blank before a number that is not negative, so columns align. The
// number's text starts with a minus exactly when x < 0 (a minus zero is written as zero,
// "NAN" has no sign, "-INF" has).
char* WriteValue(char* at, double x) {
  *at++ = '\t';
  if (!(x < 0)) *at++ = ' ';
  return WriteNumber(at, x);
}

char* WritePair(char* at, const TComplex& z, std::uint8_t format) {
  if (format == TouchstoneFormat::RI) return WriteValue(WriteValue(at, z.Re), z.Im);
  const bool zero = z.IsZero();
  const double angle = zero ? 0.0 : std::atan2(z.Im, z.Re) * 180.0 / std::numbers::pi;
  if (format == TouchstoneFormat::MA)
    at = WriteValue(at, z.Abs());
  else
    at = WriteValue(at, zero ? ZeroDb : 20.0 * std::log10(z.Abs()));
  return WriteValue(at, angle);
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

  const char* eol = "\r\n";
  std::string text;
  text += "! " + (Device ? Device->GetIdentification() : std::string()) + eol;
  text += std::string("! ") + LangText("Date: ", "Дата: ") + NowText() + eol;
  text += std::string("! ") + LangText("Data: Format (Calibration Info)", "Данные: Формат (Калибровка)") + eol;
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
  text += eol;
  text += "# Hz S " + TouchstoneFormatKeyword(format) + " R " + FormatGeneral(GetSystemZ0(), 6) + eol;
  // The comment lines stay UTF-8, unlike the program's other files: a Touchstone file is
  // made for other tools, and the common readers refuse the Russian letters in code page
  // 1251. An English header is ASCII, the same bytes either way.
  const std::string& header = text;

  // The file goes out in pieces of up to a few megabytes from one buffer made for this
  // save, the header at the start of the first: a usual file is one write, which costs
  // the file system much less than the same bytes in many small writes, and a huge one
  // holds no more memory than a piece. The numbers are written straight into the buffer,
  // so it has room for the longest line that can start before a piece is full.
  constexpr std::size_t MaxPieceSize = 2 * 1024 * 1024;
  const std::size_t lineRoom = ExponentRoom + 2 * params.size() * ColumnRoom + 2;
  // The piece is sized for the whole file from a line's usual length (a column with nine
  // significant digits is at most 17 characters: a tab, a blank or a minus, and
  // "1.23456789E-308"); a longer file, or one of longer words, takes more pieces.
  constexpr std::size_t UsualColumn = 18;
  const std::size_t usualLine = (1 + 2 * params.size()) * UsualColumn + 2;
  const std::size_t pieceSize =
      std::min(MaxPieceSize, header.size() + static_cast<std::size_t>(std::max(Count(), 0)) * usualLine);
  // Not cleared first: every byte handed out is written before.
  const auto buffer = std::make_unique_for_overwrite<char[]>(std::max(pieceSize, header.size()) + lineRoom);
  bool first = true;
  int next = 0;
  auto nextPiece = [&]() -> std::string_view {
    char* const begin = buffer.get();
    char* at = begin;
    if (std::exchange(first, false)) at = std::copy(header.begin(), header.end(), at);
    for (; next < Count() && static_cast<std::size_t>(at - begin) < pieceSize; ++next) {
      at = WriteNumber(at, GetPointFrequency(next));
      // A parameter the points do not hold for the current sweep is written as zeros.
      for (TMeasParam param : params)
        at = WritePair(at, HoldsCurrentData(param) ? *GetSParameter(param, next) : ComplexZero, format);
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
