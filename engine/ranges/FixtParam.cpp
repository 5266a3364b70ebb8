#include "engine/ranges/FixtParam.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>

#include "core/AsciiText.h"
#include "core/ComplexMath.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FixtureImport.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "core/TextCodec.h"
#include "engine/CalKitsBase.h"

namespace {

enum class TDataFormat { RI, MA, DB };

struct TOptionLine {
  double Multiplier = 1.0;
  TDataFormat Format = TDataFormat::MA;
  double Reference = 0;  // ohm; 0 when the line names none that can be used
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

// "# <unit> S <format> R <impedance>": exactly six words. The last two do not decide
// whether the line is taken; an "R" with a positive finite number gives the reference
// impedance of the data.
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
                                 [&](const auto& u) { return SameNameIgnoringCase(words[1], u.first); });
  if (unit == std::end(units)) return std::nullopt;
  options.Multiplier = unit->second;

  static constexpr std::pair<std::string_view, TDataFormat> formats[] = {
      {"RI", TDataFormat::RI}, {"MA", TDataFormat::MA}, {"DB", TDataFormat::DB}};
  const auto format = std::find_if(std::begin(formats), std::end(formats),
                                   [&](const auto& f) { return SameNameIgnoringCase(words[3], f.first); });
  if (format == std::end(formats)) return std::nullopt;
  options.Format = format->second;

  TDoubles reference;
  ParseNumberList(words[5], reference);
  if (SameNameIgnoringCase(words[4], "R") && reference.size() == 1 && std::isfinite(reference[0]) && reference[0] > 0)
    options.Reference = reference[0];
  return options;
}

// The N of a name ending in ".sNp" (any letter case), or 0 for any other name.
long PortCountOfName(std::string_view name) {
  const std::size_t dot = name.find_last_of("./");
  if (dot == std::string_view::npos || name[dot] != '.') return 0;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.size() < 3 || (extension.front() != 's' && extension.front() != 'S') ||
      (extension.back() != 'p' && extension.back() != 'P'))
    return 0;
  const std::string_view digits = extension.substr(1, extension.size() - 2);
  long count = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || count > 1000000) return 0;
    count = count * 10 + (c - '0');
  }
  return count;
}

// A zero magnitude in dB is written "-inf" by common tools, which the number reader does
// not take: in the magnitude places of a DB line such a word becomes a level far below
// the smallest magnitude. Other words, and other formats, stay as they are.
std::string_view WithZeroMagnitudes(std::string_view line, std::string& buffer) {
  if (line.find("inf") == std::string_view::npos && line.find("INF") == std::string_view::npos &&
      line.find("Inf") == std::string_view::npos)
    return line;
  buffer.clear();
  std::size_t word = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (IsWordSeparator(line[i]) || line[i] == '\v' || line[i] == '\f') {
      buffer += line[i++];
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && !IsWordSeparator(line[end]) && line[end] != '\v' && line[end] != '\f') ++end;
    const std::string_view text = line.substr(i, end - i);
    const bool magnitude = word % 2 == 1;
    buffer += magnitude && SameNameIgnoringCase(text, "-INF") ? std::string_view("-1e4") : text;
    ++word;
    i = end;
  }
  return buffer;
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

std::string FixtureFileFaultText(TFixtFileFault fault) {
  switch (fault) {
    case TFixtFileFault::OptionLine:
      return LangText(
          "The fixture file was not loaded: it has no option line of the form \"# <unit> S <RI|MA|DB> R <ohm>\"",
          "Файл цепи не загружен: в нём нет строки параметров вида \"# <единица> S <RI|MA|DB> R <Ом>\"");
    case TFixtFileFault::PortCount:
      return LangText("The fixture file was not loaded: it is not a two-port network file (.s2p)",
                      "Файл цепи не загружен: это не файл двухпортовой цепи (.s2p)");
    case TFixtFileFault::NoData:
      return LangText("The fixture file was not loaded: it has fewer than two data lines of 9 numbers",
                      "Файл цепи не загружен: в нём меньше двух строк данных из 9 чисел");
    case TFixtFileFault::CutShort:
      return LangText("The fixture file was not loaded: ", "Файл цепи не загружен: ") + CutInALineReason();
    case TFixtFileFault::DataLine:
      return LangText("The fixture file was not loaded: a line after the option line is no data line",
                      "Файл цепи не загружен: строка после строки параметров не является строкой данных");
    case TFixtFileFault::Order:
      return LangText("The fixture file was not loaded: its frequencies do not increase",
                      "Файл цепи не загружен: его частоты не возрастают");
    case TFixtFileFault::None:
    case TFixtFileFault::NoFile:
    case TFixtFileFault::Missing:
      break;
  }
  return {};
}

std::string ReadChosenFixtureNetwork(TFixtParam& network, const TFixtureFile& file,
                                     const std::function<std::string()>& otherUser) {
  std::string why;
  if (network.LoadFromBytes(file.Bytes, file.BareName, &why) != TFixtFileFault::None) return why;
  if (!file.ReplacesOther) return {};
  const std::string user = otherUser ? otherUser() : std::string();
  if (user.empty()) return {};
  network = TFixtParam();
  return LangText("The fixture file was not loaded: \"", "Файл цепи не загружен: \"") + file.BareName +
         LangText("\" in the fixture folder holds another network, which ",
                  "\" в папке цепей содержит другую цепь, её использует ") +
         user + LangText(" uses. Load the file under another name, or into that port first.",
                         ". Загрузите файл под другим именем или сначала в тот порт.");
}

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

// Takes the first line off the text, without its line end (CR, LF or CR LF).
bool NextLine(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  const std::size_t end = LineEnd(text);
  line = text.substr(0, end);
  std::size_t next = end;
  if (end < text.size()) {
    next = end + 1;
    if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
  }
  text.remove_prefix(next);
  return true;
}

}  // namespace

bool NextDataLine(std::string_view& text, std::string_view& line) {
  std::string_view raw;
  while (NextLine(text, raw)) {
    if (raw.empty() || raw.front() == '!') continue;
    // Cut short, a long line could pass its first numbers off as a data line of its own.
    // No line has more characters than bytes, so only a long one is counted.
    if (raw.size() > MaxDataLineLength && Utf8Length(raw) > MaxDataLineLength) continue;
    line = raw;
    return true;
  }
  return false;
}

void TFixtParam::ClearPoints() {
  Frequencies.clear();
  S11.clear();
  S21.clear();
  S12.clear();
  S22.clear();
  PassLevels.clear();
}

void TFixtParam::Empty() {
  ClearPoints();
  FileReference = Converted = 0;
  ReadFrequencies = TDoubles();
  ReadPoints = std::vector<TMatrix2x2>();
}

TFixtFileFault TFixtParam::LoadFromFile(const std::string& file, std::string* why) {
  Empty();

  const std::string path = MakeS2PPath(file, false);
  std::optional<std::string> bytes;
  try {
    bytes = ReadFileBytes(path, MaxTouchstoneFileBytes);
  } catch (const EFileError& e) {
    if (why) *why = e.what();
    return TFixtFileFault::NoFile;  // an unreadable file is an empty network; the caller reports it
  }
  if (!bytes) return TFixtFileFault::Missing;
  return LoadFromBytes(*bytes, path, why);
}

namespace {

// The number of the line that starts at `line` in `text`, from 1, as an editor counts
// lines (a CR LF is one line end). Counted only for a refusal.
std::size_t LineNumber(std::string_view text, std::string_view line) {
  const std::size_t at = static_cast<std::size_t>(line.data() - text.data());
  std::size_t number = 1;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++number;
  }
  return number;
}

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// A line as a refusal quotes it: its first characters when it is long.
std::string Quoted(std::string_view line) {
  constexpr std::size_t shown = 100;
  std::size_t bytes = 0;
  for (std::size_t characters = 0; bytes < line.size() && characters < shown; ++characters) {
    ++bytes;
    while (bytes < line.size() && (static_cast<unsigned char>(line[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  return "\"" + std::string(line.substr(0, bytes)) + (bytes < line.size() ? "...\"" : "\"");
}

}  // namespace

TFixtFileFault TFixtParam::Refuse(TFixtFileFault fault, const std::string& reason, std::string* why) {
  Empty();
  if (why) {
    *why = reason.empty() ? FixtureFileFaultText(fault)
                          : LangText("The fixture file was not loaded: ", "Файл цепи не загружен: ") + reason;
  }
  return fault;
}

TFixtFileFault TFixtParam::LoadFromBytes(std::string_view bytes, std::string_view name, std::string* why) {
  Empty();
  // A file of another port count has other columns in the same places: a four-port
  // file's first line of S11 to S14 would pass for S11, S21, S12, S22.
  const long ports = PortCountOfName(name);
  if (ports != 0 && ports != 2) return Refuse(TFixtFileFault::PortCount, {}, why);
  // ASCII and UTF-8 without a byte-order mark are read where they lie; only a code-page or
  // marked file is decoded into a copy first.
  std::string decoded;
  std::string_view text = bytes;
  const bool ascii = IsAscii(text);
  if (!ascii && (text.starts_with("\xEF\xBB\xBF") || !IsValidUtf8(text))) {
    decoded = DecodeFileText(text);
    text = decoded;
  }
  // A copy cut anywhere but at a line end has lost its last number's digits (or more)
  // where no reading can tell: "-3.4744" of "-3.47446464E-01" is a number all the same.
  if (TextEndsInsideALine(text)) return Refuse(TFixtFileFault::CutShort, CutInALineReason(), why);

  std::string_view rest = text;
  std::string_view line;
  if (!NextDataLine(rest, line)) return Refuse(TFixtFileFault::OptionLine, {}, why);
  const std::optional<TOptionLine> options = ParseOptionLine(line);
  if (!options) return Refuse(TFixtFileFault::OptionLine, {}, why);

  // Room for the points the file can hold at a usual line length, up to a bound, so a
  // long file does not grow the vectors step by step and a huge one claims no more.
  constexpr std::size_t UsualLineLength = 100, MaxReserved = 1 << 20;
  const std::size_t expected = std::min(rest.size() / UsualLineLength, MaxReserved);
  ReadFrequencies.reserve(expected);
  ReadPoints.reserve(expected);
  TDoubles numbers;
  std::string buffer;
  // Noise parameters follow the network's points, five numbers a line, the first of them
  // at a frequency not above the last point's; nothing else comes after them.
  bool noise = false;
  // Every line after the option line is read whole, or the file is refused: a line passed
  // over would be a point missing from the network without a word.
  while (NextLine(rest, line)) {
    const std::string_view data = line.substr(0, line.find('!'));
    if (std::all_of(data.begin(), data.end(), IsLineBlank)) continue;
    // The line as a refusal names it: "line 5" ("строка 5"), or, for its frequency, "the
    // frequency of line 5" ("частота строки 5").
    const auto at = [&] { return LangText("line ", "строка ") + std::to_string(LineNumber(text, line)); };
    const auto frequencyAt = [&] {
      return LangText("the frequency of line ", "частота строки ") + std::to_string(LineNumber(text, line));
    };
    if (data.size() > MaxDataLineLength && Utf8Length(data) > MaxDataLineLength) {
      return Refuse(TFixtFileFault::DataLine,
                    at() + LangText(" is longer than ", " длиннее ") + std::to_string(MaxDataLineLength) +
                        LangText(" characters", " символов"),
                    why);
    }
    std::string_view bad;
    if (!ParseWholeNumberList(options->Format == TDataFormat::DB ? WithZeroMagnitudes(data, buffer) : data, numbers,
                              &bad)) {
      return Refuse(TFixtFileFault::DataLine,
                    at() + LangText(" holds ", " содержит ") + Quoted(bad) +
                        LangText(", which is no finite number: ", ", а это не конечное число: ") + Quoted(line),
                    why);
    }
    const double frequency = numbers[0] * options->Multiplier;
    if (!noise && numbers.size() == 5 && !ReadFrequencies.empty() && frequency <= ReadFrequencies.back()) noise = true;
    const std::size_t wanted = noise ? 5 : 9;
    if (numbers.size() != wanted) {
      return Refuse(TFixtFileFault::DataLine,
                    at() + LangText(" holds ", " содержит ") + std::to_string(numbers.size()) +
                        (noise ? LangText(" numbers among the noise parameters, which take 5: ",
                                          " чисел среди шумовых параметров, где их 5: ")
                               : LangText(" numbers where a data line holds 9: ", " чисел, а в строке данных их 9: ")) +
                        Quoted(line),
                    why);
    }
    if (noise) continue;
    if (!std::isfinite(frequency)) {
      return Refuse(TFixtFileFault::DataLine,
                    frequencyAt() +
                        LangText(" lies beyond the range of numbers: ", " вне диапазона чисел: ") + Quoted(line),
                    why);
    }
    // A repeat of the line before is kept here and passed over when the network is made,
    // unless that line has no form at the system impedance (MakeFromRead).
    if (!ReadFrequencies.empty() && !SameValue(frequency, ReadFrequencies.back()) &&
        !(frequency > ReadFrequencies.back())) {
      return Refuse(TFixtFileFault::Order,
                    frequencyAt() +
                        LangText(" is not above the one before: ", " не выше предыдущей: ") + Quoted(line),
                    why);
    }
    // Touchstone two-port order: S11, S21, S12, S22. Row by row in the matrix.
    const TDataFormat format = options->Format;
    ReadFrequencies.push_back(frequency);
    ReadPoints.push_back({{PairValue(format, numbers[1], numbers[2]), PairValue(format, numbers[5], numbers[6]),
                           PairValue(format, numbers[3], numbers[4]), PairValue(format, numbers[7], numbers[8])}});
  }
  FileReference = options->Reference;
  MakeFromRead(GetSystemZ0());
  if (FileReference == 0 || Frequencies.empty()) {
    // Numbers that no impedance converts are not needed again, nor are those of no network.
    ReadFrequencies = TDoubles();
    ReadPoints = std::vector<TMatrix2x2>();
    FileReference = 0;
  }
  if (Frequencies.empty()) return Refuse(TFixtFileFault::NoData, {}, why);
  return TFixtFileFault::None;
}

void TFixtParam::ConvertTo(double z0) {
  if (FileReference == 0 || z0 == Converted) return;
  MakeFromRead(z0);
}

void TFixtParam::MakeFromRead(double z0) {
  ClearPoints();
  for (auto* v : {&S11, &S21, &S12, &S22}) v->reserve(ReadPoints.size());
  Frequencies.reserve(ReadPoints.size());
  // The simulation works at the system impedance: data given at another one is converted.
  const bool convert = FileReference != 0 && FileReference != z0;
  const double from[2] = {FileReference, FileReference};
  const double to[2] = {z0, z0};
  for (std::size_t i = 0; i < ReadPoints.size(); ++i) {
    const double frequency = ReadFrequencies[i];
    if (!Frequencies.empty() && SameValue(frequency, Frequencies.back())) continue;
    TMatrix2x2 s = ReadPoints[i];
    if (convert) {
      s = RenormalizeS2x2(s, from, to);
      // Values no two-port has can have no finite form at the other impedance.
      const auto finite = [](const TComplex& z) { return std::isfinite(z.Re) && std::isfinite(z.Im); };
      if (!std::all_of(std::begin(s.E), std::end(s.E), finite)) continue;
    }
    Frequencies.push_back(frequency);
    S11.push_back(s(0, 0));
    S21.push_back(s(1, 0));
    S12.push_back(s(0, 1));
    S22.push_back(s(1, 1));
  }
  Converted = z0;
  if (Frequencies.size() < 2) ClearPoints();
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
