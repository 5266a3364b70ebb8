#include "engine/ranges/FixtParam.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>

#include "core/AsciiText.h"
#include "core/ComplexMath.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FixtureImport.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "core/RemoteFileName.h"
#include "core/TextCodec.h"
#include "engine/CalKitsBase.h"

namespace {

enum class TDataFormat { RI, MA, DB };

// What a file's option line gives, with Touchstone's defaults for the words it leaves out.
struct TOptionLine {
  double Multiplier = 1e9;
  TDataFormat Format = TDataFormat::MA;
  double Reference = 50;  // ohm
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

// "1 number", "3 numbers"; "1 число", "3 числа", "5 чисел": as each language counts.
std::string CountOfNumbers(std::size_t n) { return LangCount(n, "number", "numbers", "число", "числа", "чисел"); }

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view TrimmedLeft(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsLineBlank(line[i])) ++i;
  return line.substr(i);
}

// A line as a refusal quotes it, as the user's text: its first characters when it is long.
// Its control characters stay: the bus and the socket name them. A NUL alone shows as a
// blank: the refusal travels as an exception's text, which a NUL would end there.
std::string Quoted(std::string_view line) {
  constexpr std::size_t shown = 100;
  std::size_t bytes = 0;
  for (std::size_t characters = 0; bytes < line.size() && characters < shown; ++characters) {
    ++bytes;
    while (bytes < line.size() && (static_cast<unsigned char>(line[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  std::string text = bytes < line.size() ? std::string(line.substr(0, bytes)) + "..." : std::string(line);
  std::replace(text.begin(), text.end(), '\0', ' ');
  return QuotedUserText(text);
}

// Touchstone's option line: "#" and then, in any order and letter case, the frequency unit,
// the parameter (S alone is read), the format and "R" with the reference impedance; a "!"
// ends it. Each may be left out and take its default; each is named once. Gives the reason
// the line is refused, or "" with `options` set.
std::string ParseOptionLine(std::string_view line, TOptionLine& options) {
  options = TOptionLine();
  std::string_view data = TrimmedLeft(line.substr(0, line.find('!')));
  data.remove_prefix(1);  // the "#"
  static constexpr std::pair<std::string_view, double> units[] = {
      {"HZ", 1.0}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}};
  static constexpr std::pair<std::string_view, TDataFormat> formats[] = {
      {"RI", TDataFormat::RI}, {"MA", TDataFormat::MA}, {"DB", TDataFormat::DB}};
  static constexpr std::string_view otherParameters[] = {"Y", "Z", "H", "G"};
  bool unit = false, parameter = false, format = false, reference = false;
  const auto twice = [&](std::string_view word) {
    return LangText("its option line names ", "в строке параметров ") + Quoted(word) +
           LangText(" where it named one of that kind before: ", " повторяет уже названное: ") + Quoted(line);
  };
  std::size_t at = 0;
  for (std::string_view word; !(word = NextListWord(data, at)).empty();) {
    if (const auto u = std::find_if(std::begin(units), std::end(units),
                                    [&](const auto& x) { return SameNameIgnoringCase(word, x.first); });
        u != std::end(units)) {
      if (std::exchange(unit, true)) return twice(word);
      options.Multiplier = u->second;
    } else if (const auto f = std::find_if(std::begin(formats), std::end(formats),
                                           [&](const auto& x) { return SameNameIgnoringCase(word, x.first); });
               f != std::end(formats)) {
      if (std::exchange(format, true)) return twice(word);
      options.Format = f->second;
    } else if (SameNameIgnoringCase(word, "S")) {
      if (std::exchange(parameter, true)) return twice(word);
    } else if (std::any_of(std::begin(otherParameters), std::end(otherParameters),
                           [&](std::string_view p) { return SameNameIgnoringCase(word, p); })) {
      return LangText("its option line names ", "в строке параметров названы ") + std::string(word) +
             LangText("-parameters; the program reads S-parameters only: ",
                      "-параметры, а программа читает только S-параметры: ") +
             Quoted(line);
    } else if (SameNameIgnoringCase(word, "R")) {
      if (std::exchange(reference, true)) return twice(word);
      const std::string_view value = NextListWord(data, at);
      double ohm = 0;
      if (!TryParseFloat(value, ohm) || !std::isfinite(ohm) || !(ohm > 0)) {
        return (value.empty() ? std::string(LangText("its option line gives \"R\" no reference impedance: ",
                                                     "в строке параметров после \"R\" нет опорного сопротивления: "))
                              : LangText("its option line gives \"R\" the reference impedance ",
                                         "в строке параметров после \"R\" стоит ") +
                                    Quoted(value) +
                                    LangText(", which is no positive number: ", ", а это не положительное число: ")) +
               Quoted(line);
      }
      options.Reference = ohm;
    } else {
      return LangText("its option line holds ", "строка параметров содержит ") + Quoted(word) +
             LangText(", which is no unit, parameter, format or \"R\": ",
                      ", а это не единица, не параметр, не формат и не \"R\": ") +
             Quoted(line);
    }
  }
  return {};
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
// not take: in the magnitude places of a DB point such a word becomes a level far below
// the smallest magnitude. `first` is the place in its point of the line's first number (0,
// the frequency, for a line that begins a point). Other words stay as they are.
std::string_view WithZeroMagnitudes(std::string_view line, std::string& buffer, std::size_t first = 0) {
  if (line.find("inf") == std::string_view::npos && line.find("INF") == std::string_view::npos &&
      line.find("Inf") == std::string_view::npos)
    return line;
  buffer.clear();
  std::size_t place = first;
  std::size_t at = 0;
  for (std::string_view word; !(word = NextListWord(line, at)).empty(); ++place) {
    const bool magnitude = place % 2 == 1;
    buffer += magnitude && SameNameIgnoringCase(word, "-INF") ? std::string_view("-1e4") : word;
    buffer += ' ';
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
      return LangText("The fixture file was not loaded: it has no option line (\"#\" and its words)",
                      "Файл цепи не загружен: в нём нет строки параметров (\"#\" и её слова)");
    case TFixtFileFault::Encoding:
      return LangText("The fixture file was not loaded: it is in a wide text encoding (UTF-16 or UTF-32)",
                      "Файл цепи не загружен: он в широкой кодировке текста (UTF-16 или UTF-32)");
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
    case TFixtFileFault::Empty:
      return LangText("The fixture file was not loaded: it is empty", "Файл цепи не загружен: он пуст");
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
  return LangText("The fixture file was not loaded: ", "Файл цепи не загружен: ") + QuotedUserText(file.BareName) +
         LangText(" in the fixture folder holds another network, which ",
                  " в папке цепей содержит другую цепь, её использует ") +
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

std::string FixtureFilePath(const std::string& name) {
  const std::string path = MakeS2PPath(name, false);
  if (path.empty() || path.front() == '/') return path;
  const TRemoteFileName mapped = ResolveRemoteFileName(GetDataRoot(), path);
  return mapped.Refused() ? std::string() : RemoteFilePath(GetDataRoot(), mapped);
}

TFixtFileFault TFixtParam::LoadFromFile(const std::string& file, std::string* why) {
  Empty();

  const std::string path = FixtureFilePath(file);
  if (path.empty()) return TFixtFileFault::Missing;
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

// The wide encoding a text is in, by its byte-order mark or by the zero bytes an ASCII
// character has in it at the start; empty for another text. Read as bytes, such a file is
// a NUL after every character, which no reason would name rightly.
std::string_view WideEncoding(std::string_view b) {
  const auto zero = [&](std::size_t i) { return i < b.size() && b[i] == '\0'; };
  const auto some = [&](std::size_t i) { return i < b.size() && b[i] != '\0'; };
  if (b.starts_with(std::string_view("\xFF\xFE\0\0", 4)) || b.starts_with(std::string_view("\0\0\xFE\xFF", 4)) ||
      (some(0) && zero(1) && zero(2) && zero(3)) || (zero(0) && zero(1) && zero(2) && some(3)))
    return "UTF-32";
  if (b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF") || (some(0) && zero(1)) || (zero(0) && some(1)))
    return "UTF-16";
  return {};
}

// Whether the text's last line that is not blank is a comment: a "!" after blanks alone.
// A comment cannot hide a cut number, so it needs no line end.
bool LastLineIsComment(std::string_view text) {
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  if (last == std::string_view::npos) return false;
  const std::size_t start = text.find_last_of("\r\n", last);
  const std::string_view line = TrimmedLeft(text.substr(start == std::string_view::npos ? 0 : start + 1));
  return !line.empty() && line.front() == '!';
}

// The words of a keyword line's name, joined by one blank ("[Number of  Ports]" gives
// "Number of Ports"), and the text after its closing bracket. False without one.
bool SplitKeyword(std::string_view data, std::string& name, std::string_view& value) {
  const std::size_t close = data.find(']');
  if (close == std::string_view::npos) return false;
  name.clear();
  const std::string_view inside = data.substr(1, close - 1);
  std::size_t at = 0;
  for (std::string_view word; !(word = NextListWord(inside, at)).empty();) {
    if (!name.empty()) name += ' ';
    name += word;
  }
  value = data.substr(close + 1);
  return true;
}

// Whether the line, trimmed on the left, is Touchstone 2.0's "[Version]" line.
bool IsVersionLine(std::string_view trimmed) {
  std::string name;
  std::string_view value;
  return trimmed.starts_with('[') && SplitKeyword(trimmed, name, value) && SameNameIgnoringCase(name, "Version");
}

// The value of a keyword that counts something: a whole number from 1 up, or 0 for none.
std::size_t CountValue(std::string_view value) {
  double number = 0;
  std::size_t at = 0;
  const std::string_view word = NextListWord(value, at);
  if (!TryParseFloat(word, number) || !NextListWord(value, at).empty() || !(number >= 1) || number > 1e15 ||
      number != std::floor(number))
    return 0;
  return static_cast<std::size_t>(number);
}

// Reads a Touchstone file's text into the network's file numbers: version 1.1, or 2.0 when
// it begins with "[Version] 2.0". Every line is read whole or the file is refused, with
// the fault and the reason Refusal names.
class TTouchstoneReader {
 public:
  TTouchstoneReader(std::string_view text, TDoubles& frequencies, std::vector<TMatrix2x2>& points)
      : Text(text), Rest(text), Frequencies(frequencies), Points(points) {}

  // False when the file is refused (Fault, Reason).
  bool Read() {
    std::string_view first;
    if (!FirstLine(first)) {
      if (Fault != TFixtFileFault::None) return false;
      return Fail(Text.find_first_not_of(" \t\v\f\r\n") == std::string_view::npos ? TFixtFileFault::Empty
                                                                                   : TFixtFileFault::OptionLine,
                  {});
    }
    if (first.front() == '[') return ReadVersion2(first);
    // A copy cut anywhere but at a line end has lost its last number's digits (or more)
    // where no reading can tell: "-3.4744" of "-3.47446464E-01" is a number all the same.
    if (TextEndsInsideALine(Text) && !LastLineIsComment(Text)) return Fail(TFixtFileFault::CutShort, CutInALineReason());
    if (first.front() != '#') {
      return Fail(TFixtFileFault::OptionLine,
                  At() + LangText(" is no comment and no option line: ",
                                  " - не комментарий и не строка параметров: ") +
                      Quoted(Line));
    }
    if (!TakeOptionLine()) return false;
    Reserve();
    bool noise = false;
    std::array<double, 9> plain{};
    while (!Rest.empty()) {
      const double* numbers = plain.data();
      std::size_t count = 0;
      if (!ReadPlainLine(plain, count)) {
        NextLine(Rest, Line);
        const std::string_view data = Line.substr(0, Line.find('!'));
        const std::string_view trimmed = TrimmedLeft(data);
        if (trimmed.empty()) continue;
        if (trimmed.front() == '#') return SecondOptionLine();
        if (IsVersionLine(trimmed)) return VersionNotFirst();
        // A 2.0 file's keywords with its "[Version]" further down: that line is the fault,
        // not the keyword's words read as numbers.
        if (trimmed.front() == '[' && FindVersionLine()) return VersionNotFirst();
        if (!Numbers(data, 0)) return false;
        numbers = NumberList.data();
        count = NumberList.size();
      }
      if (count == 0) continue;
      const double frequency = numbers[0] * Options.Multiplier;
      if (!noise && count == 5 && !Frequencies.empty() && frequency <= Frequencies.back()) noise = true;
      if (!CheckCount(count, noise ? 5 : 9, noise)) return false;
      if (!noise && !TakePoint(numbers)) return false;
    }
    return true;
  }

  double Reference() const { return Options.Reference; }

  TFixtFileFault Fault = TFixtFileFault::None;
  std::string Reason;  // after "The fixture file was not loaded: "; "" for the fault's own

 private:
  std::string_view Text;
  std::string_view Rest;
  std::string_view Line;
  TDoubles& Frequencies;
  std::vector<TMatrix2x2>& Points;
  TOptionLine Options;
  bool HasOptionLine = false;
  TDoubles NumberList;
  std::string Buffer;

  bool Fail(TFixtFileFault fault, std::string reason) {
    Fault = fault;
    Reason = std::move(reason);
    return false;
  }

  // "line 5" ("строка 5"): the line being read.
  std::string At() const { return LangText("line ", "строка ") + std::to_string(LineNumber(Text, Line)); }

  // The first line that is neither blank nor a comment (blanks before "!" included),
  // trimmed on the left. False at the end of the text, and for a line longer before its
  // "!" than a data line may be (Fault set): passed over, it would let a file of one long
  // line of numbers, or of junk, load from whatever follows it.
  bool FirstLine(std::string_view& first) {
    while (NextLine(Rest, Line)) {
      const std::string_view data = Line.substr(0, Line.find('!'));
      if (TrimmedLeft(data).empty()) continue;
      if (data.size() > MaxDataLineLength && Utf8Length(data) > MaxDataLineLength) {
        return Fail(TFixtFileFault::OptionLine, At() + LangText(" is longer than ", " длиннее ") +
                                                    std::to_string(MaxDataLineLength) +
                                                    LangText(" characters: ", " символов: ") + Quoted(Line));
      }
      first = TrimmedLeft(Line);
      return true;
    }
    return false;
  }

  bool TakeOptionLine() {
    if (HasOptionLine) return SecondOptionLine();
    std::string reason = ParseOptionLine(Line, Options);
    if (!reason.empty()) return Fail(TFixtFileFault::OptionLine, At() + ": " + reason);
    HasOptionLine = true;
    return true;
  }

  // Two option lines are far more often two files joined than one file that changes its
  // units halfway.
  bool SecondOptionLine() {
    return Fail(TFixtFileFault::OptionLine,
                At() + LangText(" is a second option line (two files joined?): ",
                                " - вторая строка параметров (два файла в одном?): ") +
                    Quoted(Line));
  }

  // A file whose "[Version]" comes after its first line is version 2.0 read as 1.1, or the
  // reverse: neither reading would be the file's.
  bool VersionNotFirst() {
    return Fail(TFixtFileFault::OptionLine,
                At() + LangText(": [Version] must come first", ": [Version] должен стоять первым"));
  }

  // Moves Line to the first "[Version]" line of the text not yet read; false when there is
  // none.
  bool FindVersionLine() {
    std::string_view rest = Rest, line;
    while (NextLine(rest, line)) {
      if (IsVersionLine(TrimmedLeft(line.substr(0, line.find('!'))))) {
        Line = line;
        return true;
      }
    }
    return false;
  }

  // Touchstone 2.0's [Network Data] before its [End] (or the text's end): without it the
  // file holds no network, whatever else it holds, and that is what its refusal says.
  bool HasNetworkData() {
    std::string_view rest = Rest, line;
    std::string name;
    std::string_view value;
    while (NextLine(rest, line)) {
      const std::string_view data = TrimmedLeft(line.substr(0, line.find('!')));
      if (data.empty() || data.front() != '[' || !SplitKeyword(data, name, value)) continue;
      if (SameNameIgnoringCase(name, "Network Data")) return true;
      if (SameNameIgnoringCase(name, "End")) {
        return Fail(TFixtFileFault::NoData, LangText("it has no [Network Data] before its [End] on line ",
                                                     "в нём нет [Network Data] до его [End] в строке ") +
                                                std::to_string(LineNumber(Text, line)));
      }
    }
    return Fail(TFixtFileFault::NoData, LangText("it has no [Network Data]", "в нём нет [Network Data]"));
  }

  // Room for the points the file can hold at a usual line length, up to a bound, so a
  // long file does not grow the vectors step by step and a huge one claims no more.
  void Reserve() {
    constexpr std::size_t UsualLineLength = 100, MaxReserved = 1 << 20;
    const std::size_t expected = std::min(Rest.size() / UsualLineLength, MaxReserved);
    Frequencies.reserve(expected);
    Points.reserve(expected);
  }

  // Reads the line's data part into NumberList, each number whole and finite; `first` is
  // the place of its first number in its point.
  bool Numbers(std::string_view data, std::size_t first) {
    if (data.size() > MaxDataLineLength && Utf8Length(data) > MaxDataLineLength) {
      return Fail(TFixtFileFault::DataLine, At() + LangText(" is longer than ", " длиннее ") +
                                                std::to_string(MaxDataLineLength) + LangText(" characters", " символов"));
    }
    std::string_view bad;
    const std::string_view numbers = Options.Format == TDataFormat::DB ? WithZeroMagnitudes(data, Buffer, first) : data;
    if (ParseWholeNumberList(numbers, NumberList, &bad)) return true;
    return Fail(TFixtFileFault::DataLine, At() + LangText(" holds ", " содержит ") + Quoted(bad) +
                                              LangText(", which is no finite number: ", ", а это не конечное число: ") +
                                              Quoted(Line));
  }

  // Takes the next line when it is blanks and at most nine numbers, each ending at a blank
  // or the line's end: the usual data line, read in one pass, each number where it stands
  // and the line's end where the numbers end. False, with nothing taken, for any other
  // line (a comment, a decimal comma, a word, a long line), which the general reading
  // takes apart instead.
  bool ReadPlainLine(std::array<double, 9>& numbers, std::size_t& count) {
    const char* const begin = Rest.data();
    const char* const end = begin + Rest.size();
    const char* at = begin;
    count = 0;
    for (;;) {
      while (at != end && IsLineBlank(*at)) ++at;
      if (at == end || *at == '\r' || *at == '\n') break;
      if (count == numbers.size()) return false;
      const std::size_t taken = ScanFloatPrefix(std::string_view(at, static_cast<std::size_t>(end - at)), numbers[count]);
      if (taken == 0) return false;
      at += taken;
      if (at != end && !IsListBlank(*at)) return false;
      ++count;
    }
    const auto length = static_cast<std::size_t>(at - begin);
    if (length > MaxDataLineLength) return false;
    Line = Rest.substr(0, length);
    std::size_t next = length;
    if (at != end) next += at + 1 != end && at[0] == '\r' && at[1] == '\n' ? 2 : 1;
    Rest.remove_prefix(next);
    return true;
  }

  bool CheckCount(std::size_t count, std::size_t wanted, bool noise) {
    if (count == wanted) return true;
    return Fail(TFixtFileFault::DataLine,
                At() + LangText(" holds ", " содержит ") + CountOfNumbers(count) +
                    (noise ? LangText(" among the noise parameters, which take 5: ", " среди шумовых параметров, где их 5: ")
                           : LangText(" where a data line holds 9: ", ", а в строке данных их 9: ")) +
                    Quoted(Line));
  }

  // A point of nine numbers in Touchstone 1.1's order: frequency, S11, S21, S12, S22.
  bool TakePoint(const double* n) {
    const double frequency = n[0] * Options.Multiplier;
    // The line as a refusal names it, for its frequency: "the frequency of line 5".
    const auto frequencyAt = [&] {
      return LangText("the frequency of line ", "частота строки ") + std::to_string(LineNumber(Text, Line));
    };
    if (!std::isfinite(frequency)) {
      return Fail(TFixtFileFault::DataLine,
                  frequencyAt() + LangText(" lies beyond the range of numbers: ", " вне диапазона чисел: ") + Quoted(Line));
    }
    // A repeat of the point before is kept here and passed over when the network is made,
    // unless that point has no form at the system impedance (MakeFromRead).
    if (!Frequencies.empty() && !SameValue(frequency, Frequencies.back()) && !(frequency > Frequencies.back())) {
      return Fail(TFixtFileFault::Order,
                  frequencyAt() + LangText(" is not above the one before: ", " не выше предыдущей: ") + Quoted(Line));
    }
    const TDataFormat format = Options.Format;
    Frequencies.push_back(frequency);
    // Row by row in the matrix.
    Points.push_back({{PairValue(format, n[1], n[2]), PairValue(format, n[5], n[6]), PairValue(format, n[3], n[4]),
                       PairValue(format, n[7], n[8])}});
    return true;
  }

  bool UnknownKeyword(std::string_view name) {
    return Fail(TFixtFileFault::DataLine, At() + LangText(" holds the keyword [", " содержит ключевое слово [") +
                                              std::string(name) +
                                              LangText("], which the program does not read in a two-port file here: ",
                                                       "], которое программа здесь в файле двухпортовой цепи не читает: ") +
                                              Quoted(Line));
  }

  bool BadValue(std::string_view name) {
    return Fail(TFixtFileFault::DataLine, At() + LangText(" gives [", ": значение [") + std::string(name) +
                                              LangText("] a value the program does not take: ",
                                                       "] программа не принимает: ") +
                                              Quoted(Line));
  }

  // Touchstone 2.0: keywords in brackets (any letter case) with the option line among
  // them, then [Network Data], where a point's numbers may run over several lines, noise
  // parameters after [Noise Data], and [End], where the file is whole: what follows is not
  // read, and the file needs no line end there.
  bool ReadVersion2(std::string_view first) {
    std::string name;
    std::string_view value;
    if (!SplitKeyword(first, name, value) || !SameNameIgnoringCase(name, "Version")) {
      return Fail(TFixtFileFault::OptionLine, LangText("it begins with ", "он начинается с ") + Quoted(Line) +
                                                  LangText("; [Version] must come first",
                                                           "; [Version] должен стоять первым"));
    }
    {
      std::size_t at = 0;
      const std::string_view version = NextListWord(value.substr(0, value.find('!')), at);
      if (version != "2.0" || !NextListWord(value.substr(0, value.find('!')), at).empty()) {
        return Fail(TFixtFileFault::OptionLine,
                    LangText("it is Touchstone version ", "это Touchstone версии ") + Quoted(version) +
                        LangText("; the program reads versions 1.1 and 2.0", "; программа читает версии 1.1 и 2.0"));
      }
    }
    if (!HasNetworkData()) return false;
    enum class TPart { Header, Reference, Information, Network, Noise };
    TPart part = TPart::Header;
    bool ports = false;
    int order = 0;  // 12 for "12_21", 21 for "21_12"
    std::size_t frequencies = 0, noiseFrequencies = 0, noiseLines = 0;
    bool noiseCount = false;
    enum class TMatrix { Full, Lower, Upper } matrix = TMatrix::Full;
    TDoubles references;
    std::array<double, 9> point{};
    std::size_t have = 0;
    std::string_view pointLine;  // where the point being read began
    std::size_t perPoint = 9;
    while (NextLine(Rest, Line)) {
      const std::string_view data = TrimmedLeft(Line.substr(0, Line.find('!')));
      if (data.empty()) continue;
      // The bound of a data line holds for every line, keywords and information included.
      const std::string_view whole = Line.substr(0, Line.find('!'));
      if (whole.size() > MaxDataLineLength && Utf8Length(whole) > MaxDataLineLength) {
        return Fail(TFixtFileFault::DataLine, At() + LangText(" is longer than ", " длиннее ") +
                                                  std::to_string(MaxDataLineLength) +
                                                  LangText(" characters", " символов"));
      }
      if (part == TPart::Information) {
        if (data.front() == '[' && SplitKeyword(data, name, value) && SameNameIgnoringCase(name, "End Information"))
          part = TPart::Header;
        continue;
      }
      if (data.front() == '#') {
        if (part != TPart::Header && part != TPart::Reference) return SecondOptionLine();
        if (!TakeOptionLine()) return false;
        part = TPart::Header;
        continue;
      }
      if (data.front() != '[') {
        if (part == TPart::Reference) {
          if (!Numbers(data, 0)) return false;
          references.insert(references.end(), NumberList.begin(), NumberList.end());
          continue;
        }
        if (part == TPart::Noise) {
          if (!Numbers(data, 0) || !CheckCount(NumberList.size(), 5, true)) return false;
          ++noiseLines;
          continue;
        }
        if (part != TPart::Network) {
          return Fail(TFixtFileFault::DataLine, At() + LangText(" holds numbers before [Network Data]: ",
                                                                " содержит числа до [Network Data]: ") +
                                                    Quoted(Line));
        }
        if (!Numbers(data, have)) return false;
        if (have == 0) pointLine = Line;
        if (have + NumberList.size() > perPoint) {
          return Fail(TFixtFileFault::DataLine,
                      At() + LangText(" holds ", " содержит ") + CountOfNumbers(NumberList.size()) +
                          LangText(" where its point has room for ", ", а в её точке осталось место для ") +
                          std::to_string(perPoint - have) + LangText(" of its ", " из ") + std::to_string(perPoint) +
                          ": " + Quoted(Line));
        }
        std::copy(NumberList.begin(), NumberList.end(), point.begin() + static_cast<std::ptrdiff_t>(have));
        have += NumberList.size();
        if (have < perPoint) continue;
        have = 0;
        // The point in Touchstone 1.1's order: frequency, S11, S21, S12, S22.
        std::array<double, 9> n = point;
        // A symmetric network's triangle, row by row: S11, then S21 or S12, then S22.
        if (matrix != TMatrix::Full) {
          n = {point[0], point[1], point[2], point[3], point[4], point[3], point[4], point[5], point[6]};
        } else if (order == 12) {
          n = {point[0], point[1], point[2], point[5], point[6], point[3], point[4], point[7], point[8]};
        }
        const std::string_view last = Line;
        Line = pointLine;
        const bool taken = TakePoint(n.data());
        Line = last;
        if (!taken) return false;
        continue;
      }
      if (!SplitKeyword(data, name, value)) {
        return Fail(TFixtFileFault::DataLine, At() + LangText(" holds a keyword without its \"]\": ",
                                                              " содержит ключевое слово без \"]\": ") +
                                                  Quoted(Line));
      }
      value = value.substr(0, value.find('!'));
      const bool header = part == TPart::Header || part == TPart::Reference;
      if (part == TPart::Reference) part = TPart::Header;
      const auto is = [&](std::string_view keyword) { return SameNameIgnoringCase(name, keyword); };
      if (header && is("Number of Ports")) {
        const std::size_t count = CountValue(value);
        if (count != 2) {
          return Fail(TFixtFileFault::PortCount, At() + LangText(" names a network of ", " называет цепь с ") +
                                                     Quoted(TrimmedLeft(value)) +
                                                     LangText(" ports; the program reads two-port networks",
                                                              " портами, а программа читает двухпортовые цепи"));
        }
        ports = true;
      } else if (header && is("Two-Port Data Order")) {
        std::size_t at = 0;
        const std::string_view word = NextListWord(value, at);
        if (SameNameIgnoringCase(word, "12_21")) order = 12;
        else if (SameNameIgnoringCase(word, "21_12")) order = 21;
        else return BadValue(name);
      } else if (header && is("Number of Frequencies")) {
        if ((frequencies = CountValue(value)) == 0) return BadValue(name);
      } else if (header && is("Number of Noise Frequencies")) {
        noiseFrequencies = CountValue(value);
        if (noiseFrequencies == 0) return BadValue(name);
        noiseCount = true;
      } else if (header && is("Reference")) {
        if (!Numbers(value, 0)) return false;
        references = NumberList;
        part = TPart::Reference;
      } else if (header && is("Matrix Format")) {
        std::size_t at = 0;
        const std::string_view word = NextListWord(value, at);
        if (SameNameIgnoringCase(word, "Full")) matrix = TMatrix::Full;
        else if (SameNameIgnoringCase(word, "Lower")) matrix = TMatrix::Lower;
        else if (SameNameIgnoringCase(word, "Upper")) matrix = TMatrix::Upper;
        else return BadValue(name);
      } else if (header && is("Begin Information")) {
        part = TPart::Information;
      } else if (header && is("Network Data")) {
        if (!HeaderComplete(ports, order, frequencies, references)) return false;
        perPoint = matrix == TMatrix::Full ? 9 : 7;
        part = TPart::Network;
        Reserve();
      } else if ((part == TPart::Network && is("Noise Data")) || is("End")) {
        if (part == TPart::Header) {
          return Fail(TFixtFileFault::NoData, LangText("it has no [Network Data] before its [End] on line ",
                                                       "в нём нет [Network Data] до его [End] в строке ") +
                                                  std::to_string(LineNumber(Text, Line)));
        }
        if (part == TPart::Network && !NetworkComplete(have, perPoint, pointLine, frequencies)) return false;
        if (is("End")) {
          if (noiseCount && noiseLines != noiseFrequencies) {
            return Fail(TFixtFileFault::DataLine,
                        LangText("its [Number of Noise Frequencies] is ", "в [Number of Noise Frequencies] указано ") +
                            std::to_string(noiseFrequencies) +
                            LangText(", and it holds noise parameters for ", ", а шумовые параметры даны для ") +
                            std::to_string(noiseLines));
          }
          return true;
        }
        part = TPart::Noise;
      } else if (is("Version")) {
        return VersionNotFirst();
      } else {
        return UnknownKeyword(name);
      }
    }
    return Fail(TFixtFileFault::CutShort,
                LangText("it has no [End]: the file was cut short", "в нём нет [End]: файл обрезан"));
  }

  bool HeaderComplete(bool ports, int order, std::size_t frequencies, const TDoubles& references) {
    const char* missing = !HasOptionLine ? "# (option line)"
                          : !ports       ? "[Number of Ports]"
                          : order == 0   ? "[Two-Port Data Order]"
                          : frequencies == 0 ? "[Number of Frequencies]"
                                             : nullptr;
    if (missing) {
      return Fail(TFixtFileFault::OptionLine, At() + LangText(": [Network Data] comes without ", ": [Network Data] идёт без ") +
                                                  missing);
    }
    if (references.empty()) return true;
    const bool equal = references.size() <= 2 && std::all_of(references.begin(), references.end(), [&](double r) {
                         return std::isfinite(r) && r > 0 && r == references.front();
                       });
    if (!equal) {
      return Fail(TFixtFileFault::OptionLine,
                  LangText("its [Reference] gives ", "его [Reference] даёт ") + CountOfNumbers(references.size()) +
                      LangText(", where the program takes one positive reference impedance for both ports",
                               ", а программа принимает одно положительное опорное сопротивление для обоих портов"));
    }
    Options.Reference = references.front();
    return true;
  }

  bool NetworkComplete(std::size_t have, std::size_t perPoint, std::string_view pointLine, std::size_t frequencies) {
    if (have != 0) {
      const std::string_view here = Line;
      return Fail(TFixtFileFault::DataLine,
                  LangText("the point of line ", "точка строки ") + std::to_string(LineNumber(Text, pointLine)) +
                      LangText(" has ", " содержит ") + CountOfNumbers(have) + LangText(" of its ", " из своих ") +
                      std::to_string(perPoint) + LangText(" before ", " до ") + Quoted(TrimmedLeft(here)));
    }
    if (Frequencies.size() != frequencies) {
      return Fail(TFixtFileFault::NoData,
                  LangText("its [Number of Frequencies] is ", "в [Number of Frequencies] указано ") +
                      std::to_string(frequencies) + LangText(", and it holds ", ", а в нём ") +
                      LangCount(Frequencies.size(), "point", "points", "точка", "точки", "точек"));
    }
    return true;
  }
};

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
  if (const std::string_view wide = WideEncoding(bytes); !wide.empty()) {
    return Refuse(TFixtFileFault::Encoding,
                  LangText("it is ", "это текст ") + std::string(wide) +
                      LangText(" text; save it as UTF-8 or ASCII", "; сохраните его в UTF-8 или ASCII"),
                  why);
  }
  // ASCII and UTF-8 without a byte-order mark are read where they lie; only a code-page or
  // marked file is decoded into a copy first.
  std::string decoded;
  std::string_view text = bytes;
  const bool ascii = IsAscii(text);
  if (!ascii && (text.starts_with("\xEF\xBB\xBF") || !IsValidUtf8(text))) {
    decoded = DecodeFileText(text);
    text = decoded;
  }
  TTouchstoneReader reader(text, ReadFrequencies, ReadPoints);
  if (!reader.Read()) return Refuse(reader.Fault, reader.Reason, why);
  FileReference = reader.Reference();
  MakeFromRead(GetSystemZ0());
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
