#include "engine/ranges/FixtParam.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>

#include "core/ComplexMath.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/NumberText.h"
#include "core/TextCodec.h"

namespace {

enum class TDataFormat { RI, MA, DB };

struct TOptionLine {
  double Multiplier = 1.0;
  TDataFormat Format = TDataFormat::MA;
};

// No byte at or above 0x80, looked for eight bytes at a time.
bool IsAscii(std::string_view text) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    seen |= word;
  }
  for (; i < text.size(); ++i) seen |= static_cast<unsigned char>(text[i]);
  return (seen & 0x8080808080808080ULL) == 0;
}

bool IsWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool SameLetters(std::string_view word, std::string_view upper) {
  return std::equal(word.begin(), word.end(), upper.begin(), upper.end(), [](char a, char b) {
    return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
  });
}

// "# <unit> S <format> R <impedance>": exactly six words. The last two are not looked at,
// and the reference impedance is not used, which fixture files written for this reader
// rely on.
std::optional<TOptionLine> ParseOptionLine(std::string_view line) {
  std::array<std::string_view, 6> words;
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsWordSeparator(line[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !IsWordSeparator(line[end])) ++end;
    if (count == words.size()) return std::nullopt;
    words[count++] = line.substr(i, end - i);
    i = end;
  }
  if (count != words.size() || words[0] != "#" || words[2] != "S") return std::nullopt;

  TOptionLine options;
  static constexpr std::pair<std::string_view, double> units[] = {
      {"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}};
  const auto unit = std::find_if(std::begin(units), std::end(units),
                                 [&](const auto& u) { return SameLetters(words[1], u.first); });
  if (unit == std::end(units)) return std::nullopt;
  options.Multiplier = unit->second;

  static constexpr std::pair<std::string_view, TDataFormat> formats[] = {
      {"RI", TDataFormat::RI}, {"MA", TDataFormat::MA}, {"DB", TDataFormat::DB}};
  const auto format = std::find_if(std::begin(formats), std::end(formats),
                                   [&](const auto& f) { return SameLetters(words[3], f.first); });
  if (format == std::end(formats)) return std::nullopt;
  options.Format = format->second;
  return options;
}

TComplex PairValue(TDataFormat format, double first, double second) {
  constexpr double radiansPerDegree = std::numbers::pi / 180.0;
  switch (format) {
    case TDataFormat::RI:
      return {first, second};
    case TDataFormat::MA:
      return TComplex::Polar(first, second * radiansPerDegree);
    case TDataFormat::DB:
      break;
  }
  // The clamps keep a magnitude of a double's range: far below it is 0, far above 1e308.
  const double decades = 0.05 * first;
  const double magnitude = decades < -308.0 ? 0.0 : decades >= 308.0 ? 1e308 : std::pow(10.0, decades);
  return TComplex::Polar(magnitude, second * radiansPerDegree);
}

}  // namespace

bool ReadDataLine(std::string_view& text, std::string& line) {
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string_view raw = text.substr(0, feed);
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.empty() || raw.front() == '!') continue;
    // Cut short, a long line could pass its first numbers off as a data line of its own.
    if (Utf8Length(raw) > MaxDataLineLength) continue;
    line.assign(raw);
    return true;
  }
  return false;
}

namespace {

// Where the first line ends: its first CR or LF, or the end of the text. Looked for a
// block at a time, the feed first and then a CR before it, so a file of CR-only lines is
// not searched to its end for a feed at every line.
std::size_t LineEnd(std::string_view text) {
  constexpr std::size_t block = 1024;
  for (std::size_t from = 0; from < text.size(); from += block) {
    const char* at = text.data() + from;
    const std::size_t span = std::min(block, text.size() - from);
    const void* feed = std::memchr(at, '\n', span);
    const std::size_t limit = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - at) : span;
    if (const void* cr = std::memchr(at, '\r', limit)) return from + static_cast<std::size_t>(static_cast<const char*>(cr) - at);
    if (feed) return from + limit;
  }
  return text.size();
}

}  // namespace

bool NextDataLine(std::string_view& text, std::string_view& line) {
  while (!text.empty()) {
    const std::size_t end = LineEnd(text);
    std::string_view raw = text.substr(0, end);
    std::size_t next = end;
    if (end < text.size()) {
      next = end + 1;
      if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    }
    text.remove_prefix(next);
    if (raw.empty() || raw.front() == '!') continue;
    // Cut short, a long line could pass its first numbers off as a data line of its own.
    // No line has more characters than bytes, so only a long one is counted.
    if (raw.size() > MaxDataLineLength && Utf8Length(raw) > MaxDataLineLength) continue;
    line = raw;
    return true;
  }
  return false;
}

void TFixtParam::LoadFromFile(const std::string& file) {
  Frequencies.clear();
  S11.clear();
  S21.clear();
  S12.clear();
  S22.clear();

  std::optional<std::string> bytes;
  try {
    bytes = ReadFileBytes(MakeS2PPath(file, false));
  } catch (const EFileError&) {
    return;  // an unreadable file is an empty network; the caller reports it
  }
  if (!bytes) return;
  // ASCII and UTF-8 without a byte-order mark are read where they lie; only a code-page or
  // marked file is decoded into a copy first.
  std::string decoded;
  std::string_view text = *bytes;
  const bool ascii = IsAscii(text);
  if (!ascii && (text.starts_with("\xEF\xBB\xBF") || !IsValidUtf8(text))) {
    decoded = DecodeFileText(text);
    text = decoded;
  }

  std::string_view line;
  if (!NextDataLine(text, line)) return;
  const std::optional<TOptionLine> options = ParseOptionLine(line);
  if (!options) return;

  // Room for the points the file can hold at a usual line length, up to a bound, so a
  // long file does not grow the vectors step by step and a huge one claims no more.
  constexpr std::size_t UsualLineLength = 100, MaxReserved = 1 << 20;
  const std::size_t expected = std::min(text.size() / UsualLineLength, MaxReserved);
  for (auto* v : {&S11, &S21, &S12, &S22}) v->reserve(expected);
  Frequencies.reserve(expected);
  TDoubles numbers;
  while (NextDataLine(text, line)) {
    ParseNumberList(line, numbers);
    if (numbers.size() != 9) continue;
    const double frequency = numbers[0] * options->Multiplier;
    if (!Frequencies.empty() && SameValue(frequency, Frequencies.back())) continue;
    Frequencies.push_back(frequency);
    // Touchstone two-port order: S11, S21, S12, S22.
    S11.push_back(PairValue(options->Format, numbers[1], numbers[2]));
    S21.push_back(PairValue(options->Format, numbers[3], numbers[4]));
    S12.push_back(PairValue(options->Format, numbers[5], numbers[6]));
    S22.push_back(PairValue(options->Format, numbers[7], numbers[8]));
  }
  if (Frequencies.size() < 2) {
    Frequencies.clear();
    S11.clear();
    S21.clear();
    S12.clear();
    S22.clear();
  }
  IndexFrequencies();
}

void TFixtParam::IndexFrequencies() {
  PassLevels.assign(Frequencies.size(), 0.0);
  double level = -std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < Frequencies.size(); ++i) {
    if (std::isnan(Frequencies[i]) || std::isnan(level)) {
      level = std::numeric_limits<double>::quiet_NaN();
    } else {
      level = std::max(level, Frequencies[i]);
    }
    PassLevels[i] = level;
  }
}

void TFixtParam::Interpolate(double frequency, TComplex& s11, TComplex& s21, TComplex& s12,
                             TComplex& s22) const {
  s11 = s21 = s12 = s22 = TComplex();
  const std::size_t n = std::min({Frequencies.size(), S11.size(), S21.size(), S12.size(), S22.size()});
  if (n < 2) return;
  // The segment ends at the first point i >= 1 that the frequency is not at or above, at
  // most the last point. Passing points 1 to i is passing PassLevels[i], which holds from
  // i = 1 up to some point and never after, so a binary search finds where it stops.
  std::size_t i = 1;
  if (PassLevels.size() == Frequencies.size() && PassLevels.size() == n) {
    const auto passed = [frequency](double level) { return frequency >= level; };
    i = static_cast<std::size_t>(
        std::partition_point(PassLevels.begin() + 1, PassLevels.begin() + static_cast<std::ptrdiff_t>(n - 1), passed) -
        PassLevels.begin());
  } else {
    while (i < n - 1 && frequency >= Frequencies[i]) ++i;
  }
  const std::size_t j = i - 1;
  // Not clamped: outside the file's range the end segment is extrapolated.
  const double t = (frequency - Frequencies[j]) / (Frequencies[i] - Frequencies[j]);
  s11 = InterpolateComplex(S11[j], S11[i], t);
  s21 = InterpolateComplex(S21[j], S21[i], t);
  s12 = InterpolateComplex(S12[j], S12[i], t);
  s22 = InterpolateComplex(S22[j], S22[i], t);
}
