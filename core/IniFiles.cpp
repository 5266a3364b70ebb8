/*
 * Turns typed values into the text of an ini store and back, and reads tables whose rows are
 * spelled as keys "Name[row]". The typed readers fetch text through FindValue or ReadString and
 * hand it to parsers that take the whole text or fail, and a failure ends in the caller's default.
 * The writers build text those parsers accept and pass it to WriteString. A table is read in
 * steps: ScanIndexedRows walks the section once and records what is there, WholeTableCount holds
 * the stored count against that scan, and ReadIndexedRows uses the same scan to choose between one
 * ordered walk and a lookup per key.
 */
#include "core/IniFiles.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/FloatText.h"
#include "core/IniTableWalk.h"
#include "core/Lang.h"
#include "core/NumberText.h"

namespace {

// The limit is tested after every digit, so with the 32-bit limits ParseInteger passes the 64-bit
// value cannot overflow, however long the text. Leading zeros are accepted; on failure `value` may
// hold a partial number.
bool ParseDecimalDigits(std::string_view s, std::uint64_t limit, std::uint64_t& value) {
  if (s.empty()) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > limit) return false;
  }
  return true;
}

// Takes up to 32 bits in either letter case. Also reads the two-digit bytes of ReadBinaryStream,
// where the range test never matters.
bool ParseHexDigits(std::string_view s, std::uint64_t& value) {
  if (s.empty()) return false;
  value = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * 16 + static_cast<unsigned>(digit);
    if (value > 0xFFFFFFFFu) return false;
  }
  return true;
}

// Takes the whole text, without trimming blanks, and sets `out` only on success. A sign may stand
// before "$" but not before "0x": "-$10" is -16, while "-0x10" fails as a decimal number at its
// "x".
bool ParseInteger(std::string_view s, int& out) {
  // "0x" stands for "$", and only at the very start.
  const bool hexPrefix = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  // Only the "0" goes, so that the "x" stands where "$" would and the substr(1) below skips either
  // of them.
  if (hexPrefix) s.remove_prefix(1);
  bool negative = false;
  if (!hexPrefix && !s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  if (hexPrefix || (!s.empty() && s[0] == '$')) {
    if (!ParseHexDigits(s.substr(1), magnitude)) return false;
    // A hexadecimal value is a 32-bit pattern: "$FFFFFFFF" is -1.
    std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
    // Negated as unsigned, which wraps instead of overflowing: "-$1" becomes the pattern FFFFFFFF,
    // that is -1.
    if (negative) pattern = 0u - pattern;
    out = static_cast<int>(pattern);
    return true;
  }
  // The negative side reaches one further, so that "-2147483648" can be read back.
  const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  if (!ParseDecimalDigits(s, limit, magnitude)) return false;
  // Negated in 64 bits, because the magnitude 2147483648 does not fit an int before its sign is
  // applied.
  out = negative ? static_cast<int>(-static_cast<std::int64_t>(magnitude)) : static_cast<int>(magnitude);
  return true;
}

// Days from 1899-12-30 to 1970-01-01.
constexpr int DateDelta = 25569;
// The calendar the texts cover: 0001-01-01 to 9999-12-31.
constexpr double MinDateTime = -693593.0;
// Exclusive: this is the first day after 9999-12-31, so every time of that last day is still
// inside.
constexpr double MaxDateTime = 2958466.0;
constexpr long long MsPerDay = 86400000;

std::string TwoDigits(unsigned v) {
  return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

// Splits a date-time into whole days and milliseconds of the day; false outside the
// calendar.
bool SplitDateTime(TDateTime value, long long& day, long long& ms) {
  // The finite test comes first because a NaN would pass both range comparisons.
  if (!std::isfinite(value) || value < MinDateTime || value >= MaxDateTime) return false;
  // Rounded down, not toward zero, so the milliseconds are not negative for days before
  // 1899-12-30: -1.25 gives day -2 and 64800000 ms, 18:00.
  day = static_cast<long long>(std::floor(value));
  ms = std::llround((value - static_cast<double>(day)) * MsPerDay);
  // Rounding can fill up the day: 0.999999999 is 86399999.9136 ms, which rounds to 86400000 and so
  // becomes midnight of the next day.
  if (ms >= MsPerDay) {
    ++day;
    ms -= MsPerDay;
  }
  return true;
}

// `day` counts from 1899-12-30; taking off DateDelta gives the days since 1970-01-01 that sys_days
// expects.
std::string DateText(long long day) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days{days{day - DateDelta}}};
  const int y = static_cast<int>(ymd.year());
  // The year is built digit by digit to keep four places, which ParseDate insists on: 812 becomes
  // "0812".
  return std::to_string(y / 1000) + std::to_string(y / 100 % 10) + TwoDigits(static_cast<unsigned>(y % 100)) + "-" +
         TwoDigits(static_cast<unsigned>(ymd.month())) + "-" + TwoDigits(static_cast<unsigned>(ymd.day()));
}

// Expects the milliseconds of one day, as SplitDateTime leaves them. The fraction appears only
// when it is not zero, and then with three digits: 3600005 gives "01:00:00.005".
std::string TimeText(long long ms) {
  const auto total = static_cast<unsigned>(ms);
  std::string text = TwoDigits(total / 3600000) + ":" + TwoDigits(total / 60000 % 60) + ":" + TwoDigits(total / 1000 % 60);
  if (total % 1000 != 0) text += "." + std::to_string(total % 1000 / 100) + TwoDigits(total % 100);
  return text;
}

// Takes exactly `digits` digits off the front of `s`. When it fails `s` keeps all its characters,
// though `out` may have changed.
bool ReadFixedNumber(std::string_view& s, std::size_t digits, unsigned& out) {
  if (s.size() < digits) return false;
  out = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + static_cast<unsigned>(s[i] - '0');
  }
  s.remove_prefix(digits);
  return true;
}

// Takes the character off `s` only when it matches.
bool ExpectChar(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

// Reads "YYYY-MM-DD" from the front and leaves what follows in `s` for the caller. After a failure
// part of the text may be gone from `s`, so a caller with another form to try must pass a copy.
bool ParseDate(std::string_view& s, TDateTime& out) {
  unsigned y, m, d;
  if (!ReadFixedNumber(s, 4, y) || !ExpectChar(s, '-') || !ReadFixedNumber(s, 2, m) || !ExpectChar(s, '-') ||
      !ReadFixedNumber(s, 2, d))
    return false;
  using namespace std::chrono;
  const year_month_day ymd{year{static_cast<int>(y)}, month{m}, day{d}};
  // ok() refuses days such as 2023-02-29 but accepts year 0, which lies before the calendar used
  // here and needs its own test.
  if (y == 0 || !ymd.ok()) return false;
  out = static_cast<double>(sys_days{ymd}.time_since_epoch().count() + DateDelta);
  return true;
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff" as a fraction of a day.
bool ParseTime(std::string_view& s, TDateTime& out) {
  // Seconds and milliseconds stay 0 when the text ends before them.
  unsigned h, m, sec = 0, ms = 0;
  if (!ReadFixedNumber(s, 2, h) || !ExpectChar(s, ':') || !ReadFixedNumber(s, 2, m)) return false;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    if (!ReadFixedNumber(s, 2, sec)) return false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      if (!ReadFixedNumber(s, 3, ms)) return false;
    }
  }
  // The digits alone would allow up to 99. Neither "24:00" nor a leap second is taken.
  if (h > 23 || m > 59 || sec > 59) return false;
  // Whole milliseconds are summed first and divided once: "06:00" is 21600000 / 86400000 = 0.25.
  // The largest sum, 86399999, fits an unsigned.
  out = static_cast<double>(((h * 60 + m) * 60 + sec) * 1000 + ms) / MsPerDay;
  return true;
}

// The form a reader asks for. Date and Time each take just that part; DateTime takes a date, a
// time, or a date followed by a time.
enum class TDateTimeForm { Date, Time, DateTime };

// Sets `out` only when the whole trimmed text fits the form. The part that is absent counts as 0,
// so a time alone is a fraction of day 0.
bool ParseDateTimeText(std::string_view s, TDateTimeForm form, TDateTime& out) {
  s = TrimBlanks(s);
  TDateTime date = 0, time = 0;
  switch (form) {
    case TDateTimeForm::Date:
      if (!ParseDate(s, date)) return false;
      break;
    case TDateTimeForm::Time:
      if (!ParseTime(s, time)) return false;
      break;
    case TDateTimeForm::DateTime: {
      // The date is tried on a copy, since a failed ParseDate may have taken characters and the
      // time must then be read from the start.
      std::string_view rest = s;
      if (ParseDate(rest, date)) {
        s = rest;
        // With a separator there must be a time after it: "2024-01-02T" fails. Any other character
        // stays in `s` and is refused by the test at the end.
        if (!s.empty() && (s[0] == 'T' || s[0] == ' ')) {
          s.remove_prefix(1);
          if (!ParseTime(s, time)) return false;
        }
      } else if (!ParseTime(s, time)) {
        return false;
      }
      break;
    }
  }
  // Leftover text refuses the value, so the Date form does not quietly drop the time from
  // "2024-01-02T10:00".
  if (!s.empty()) return false;
  out = date + time;
  return true;
}

}  // namespace

// The text must be the number alone: blanks around it are not trimmed here and lead to Default.
int IniIntegerValue(std::string_view Text, int Default) {
  int value = 0;
  return ParseInteger(Text, value) ? value : Default;
}

// Trims first because TryParseFloat takes no blanks. "NAN", "INF" and values beyond a double all
// give Default.
double IniFloatValue(std::string_view Text, double Default) {
  // What StrToFloatAnySeparator reads, without an exception for a text that is no number.
  double value = 0.0;
  return TryParseFloat(TrimBlanks(Text), value) ? value : Default;
}

// A key that is not there and a text that is no integer give the same Default, so a caller cannot
// tell them apart.
int TCustomIniFile::ReadInteger(std::string_view Section, std::string_view Key, int Default) const {
  std::string_view text;
  return FindValue(Section, Key, text) ? IniIntegerValue(text, Default) : Default;
}

void TCustomIniFile::WriteInteger(std::string_view Section, std::string_view Key, int Value) {
  // Room enough for the longest int, "-2147483648", of 11 characters.
  char text[16];
  const auto end = std::to_chars(text, text + sizeof text, Value).ptr;
  WriteString(Section, Key, std::string_view(text, static_cast<std::size_t>(end - text)));
}

// Goes through the integer reader: any number but 0 is true, and a word such as "true" is no
// integer and gives Default.
bool TCustomIniFile::ReadBool(std::string_view Section, std::string_view Key, bool Default) const {
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view Section, std::string_view Key, bool Value) {
  WriteString(Section, Key, Value ? "1" : "0");
}

// Reads two hexadecimal digits per byte and returns the number of bytes. The first pair that is
// not hexadecimal ends the reading but keeps what came before: "0AFFZ1" gives the two bytes 0A and
// FF.
int TCustomIniFile::ReadBinaryStream(std::string_view Section, std::string_view Key,
                                     std::vector<std::uint8_t>& Stream) const {
  const std::string text = ReadString(Section, Key, "");
  Stream.clear();
  // Written as i + 1 < size so that an empty text does not wrap around; a single digit left at the
  // end is ignored.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    std::uint64_t byte = 0;
    if (!ParseHexDigits(std::string_view(text).substr(i, 2), byte)) break;
    Stream.push_back(static_cast<std::uint8_t>(byte));
  }
  return static_cast<int>(Stream.size());
}

void TCustomIniFile::WriteBinaryStream(std::string_view Section, std::string_view Key,
                                       const std::vector<std::uint8_t>& Stream) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(Stream.size() * 2);
  for (std::uint8_t b : Stream) {
    // High half first, the order in which ReadBinaryStream puts the pair together.
    text += Digits[b >> 4];
    text += Digits[b & 15];
  }
  WriteString(Section, Key, text);
}

double TCustomIniFile::ReadFloat(std::string_view Section, std::string_view Key, double Default) const {
  std::string_view text;
  return FindValue(Section, Key, text) ? IniFloatValue(text, Default) : Default;
}

void TCustomIniFile::WriteFloat(std::string_view Section, std::string_view Key, double Value) {
  WriteString(Section, Key, IniFloatText(Value));
}

// The empty text passed as the fallback never parses, so a missing key ends in Default just as an
// unreadable one does.
TDateTime TCustomIniFile::ReadDate(std::string_view Section, std::string_view Key, TDateTime Default) const {
  TDateTime value = 0;
  return ParseDateTimeText(ReadString(Section, Key, ""), TDateTimeForm::Date, value) ? value : Default;
}

TDateTime TCustomIniFile::ReadTime(std::string_view Section, std::string_view Key, TDateTime Default) const {
  TDateTime value = 0;
  return ParseDateTimeText(ReadString(Section, Key, ""), TDateTimeForm::Time, value) ? value : Default;
}

TDateTime TCustomIniFile::ReadDateTime(std::string_view Section, std::string_view Key,
                                       TDateTime Default) const {
  TDateTime value = 0;
  return ParseDateTimeText(ReadString(Section, Key, ""), TDateTimeForm::DateTime, value) ? value : Default;
}

// A value outside the calendar (or not finite) is written as the empty text, which reads
// back as the default.
void TCustomIniFile::WriteDate(std::string_view Section, std::string_view Key, TDateTime Value) {
  long long day = 0, ms = 0;
  // The day is taken after rounding to milliseconds, so a value a hair before midnight is written
  // as the next day.
  WriteString(Section, Key, SplitDateTime(Value, day, ms) ? DateText(day) : "");
}

// The day is dropped, yet the value must still lie in the calendar; one that rounds up to midnight
// is written as "00:00:00".
void TCustomIniFile::WriteTime(std::string_view Section, std::string_view Key, TDateTime Value) {
  long long day = 0, ms = 0;
  WriteString(Section, Key, SplitDateTime(Value, day, ms) ? TimeText(ms) : "");
}

void TCustomIniFile::WriteDateTime(std::string_view Section, std::string_view Key, TDateTime Value) {
  long long day = 0, ms = 0;
  // The time is written even at midnight, so a whole day ends in "T00:00:00".
  WriteString(Section, Key, SplitDateTime(Value, day, ms) ? DateText(day) + "T" + TimeText(ms) : "");
}

// Writes at most 15 significant digits, so a double that needs 16 or 17 does not read back
// exactly: 0.1 + 0.2 is written "0.3". A non-finite value gets a text that IniFloatValue turns
// into its default.
std::string IniFloatText(double value) {
  if (!std::isfinite(value)) return std::string(NonFiniteText(value));
  // Also catches negative zero, which compares equal and so loses its sign.
  if (value == 0.0) return "0";
  // Rounded to 15 significant digits first: the rounded magnitude picks the form.
  char buffer[64];
  // One digit before the point and 14 after it. Rounding before choosing the form matters at the
  // edge: 999999999999999.9 becomes 1E15 here and takes the exponent form.
  const auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
  const std::string_view text(buffer, static_cast<std::size_t>(res.ptr - buffer));
  const bool negative = text[0] == '-';
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  // from_chars accepts a "-" but no "+".
  if (exponentText[0] == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  std::string out = negative ? "-" : "";
  // Plain notation for exponents -5 to 14. 1234.5 has digits "12345" and exponent 3, hence four
  // digits before the point.
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      // The zeros between the point and the first digit: 0.00012 has exponent -4, so three zeros
      // and then "12".
      out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
      const auto intDigits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= intDigits) {
        // The trailing zeros dropped above are put back where they carry magnitude: 1200 is "12"
        // with exponent 3 and gets two zeros.
        out += digits + std::string(intDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
      }
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  }
  return out;
}

// IndexOfKey, TNextTableKey and ReadIndexedRows rely on this exact spelling without calling it, so
// a change here must be made in them too.
std::string IndexedKey(const std::string& Name, int Index) { return Name + "[" + std::to_string(Index) + "]"; }

// Returns whether a line was written. When the value equals the default the store is not touched,
// so a line already under the key stays.
bool WriteFloatIfNotDefault(TCustomIniFile* Ini, std::string_view Section, std::string_view Key, double Value,
                            double Default) {
  if (SameValue(Value, Default)) return false;
  Ini->WriteFloat(Section, Key, Value);
  return true;
}

bool WriteIntegerIfNotDefault(TCustomIniFile* Ini, std::string_view Section, std::string_view Key, int Value,
                              int Default) {
  if (Value == Default) return false;
  Ini->WriteInteger(Section, Key, Value);
  return true;
}

bool WriteBoolIfNotDefault(TCustomIniFile* Ini, std::string_view Section, std::string_view Key, bool Value,
                           bool Default) {
  if (Value == Default) return false;
  Ini->WriteBool(Section, Key, Value);
  return true;
}

bool WriteStringIfNotDefault(TCustomIniFile* Ini, std::string_view Section, std::string_view Key,
                             const std::string& Value, const std::string& Default) {
  if (Value == Default) return false;
  Ini->WriteString(Section, Key, Value);
  return true;
}

// Writes both parts with 8 decimals and a blank between them: 1.5 and -2 give "1.50000000E+00
// -2.00000000E+00". A zero gets no line, which ReadComplex reads as zero again.
bool WriteComplexIfNotZero(TCustomIniFile* Ini, std::string_view Section, std::string_view Key,
                           const TComplex& Value) {
  if (Value.IsZero()) return false;
  // Room for two numbers and the blank; the text is passed on by length, so no terminator is
  // needed.
  char text[2 * ExponentRoom + 1];
  char* end = WriteExponent(text, Value.Re, 8);
  *end++ = ' ';
  end = WriteExponent(end, Value.Im, 8);
  Ini->WriteString(Section, Key, std::string_view(text, static_cast<std::size_t>(end - text)));
  return true;
}

TComplex ReadComplex(const TCustomIniFile* Ini, std::string_view Section, std::string_view Key) {
  std::string_view text;
  if (!Ini->FindValue(Section, Key, text)) return {};
  TDoubles numbers;
  ParseNumberList(text, numbers);
  // Anything but exactly two numbers counts as zero, the same as a missing key.
  return numbers.size() == 2 ? TComplex(numbers[0], numbers[1]) : TComplex();
}

namespace {

// The index of a key made by IndexedKey(name, i): the name, "[", i in decimal without a
// sign or leading zeros, "]". -1 for any other key.
long long IndexOfKey(std::string_view key, std::string_view name) {
  // The shortest match is the name, "[", one digit and "]", hence the 3; this also keeps the
  // digits below from being empty.
  if (key.size() < name.size() + 3 || key.substr(0, name.size()) != name || key[name.size()] != '[' ||
      key.back() != ']')
    return -1;
  const std::string_view digits = key.substr(name.size() + 1, key.size() - name.size() - 2);
  // Ten digits hold every int and cannot overflow the sum, but the result may still exceed an int,
  // which is why it is a long long. "Re[07]" is refused, since IndexedKey never writes it.
  if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return -1;
  long long index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    index = index * 10 + (c - '0');
  }
  return index;
}

}  // namespace

namespace {

// The (row, column) of a line's key when it is IndexedKey(Names[column], row). A key of a
// name and "[" that is not one sets `irregular` when given.
bool TableKeyOf(std::string_view line, std::span<const std::string_view> names, long long& row, std::size_t& column,
                bool* irregular = nullptr) {
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string_view key = line.substr(0, eq);
  for (column = 0; column < names.size(); ++column) {
    const std::string_view name = names[column];
    // The "[" must follow the name directly, so that the name "X" does not claim the key "XY[3]".
    if (key.size() <= name.size() || key[name.size()] != '[' || !key.starts_with(name)) continue;
    row = IndexOfKey(key, name);
    if (row >= 0) return true;
    // A key such as "Re[07]" is noted but not returned; the remaining names are still tried.
    if (irregular) *irregular = true;
  }
  return false;
}

}  // namespace

namespace {

// The key a writer writes next, IndexedKey(names[column], row) "=", matched against a
// line without making it: the row's digits are kept as text and counted up.
class TNextTableKey {
 public:
  // Starts at row 0, column 0. The names are only viewed, so they must outlive this object, and
  // there must be at least one before Match or Advance is called.
  explicit TNextTableKey(std::span<const std::string_view> names) : Names(names) { Digits[0] = '0'; }

  int Row() const { return RowIndex; }
  std::size_t Column() const { return ColumnIndex; }
  // The value when the line is that key, else nothing.
  bool Match(std::string_view line, std::string_view& value) const {
    const std::string_view name = Names[ColumnIndex];
    const std::size_t end = name.size() + DigitCount + 2;  // "[" digits "]"
    // The length is tested first, as every access after it depends on it; comparing the "=" and
    // brackets before the texts turns most other lines away cheaply.
    if (line.size() <= end || line[end] != '=' || line[name.size()] != '[' || line[end - 1] != ']' ||
        std::memcmp(line.data(), name.data(), name.size()) != 0 ||
        std::memcmp(line.data() + name.size() + 1, Digits, DigitCount) != 0)
      return false;
    value = line.substr(end + 1);
    return true;
  }
  // On to the key after this one.
  void Advance() {
    // Columns run fastest: every name of a row comes before the first name of the next.
    if (++ColumnIndex < Names.size()) return;
    ColumnIndex = 0;
    ++RowIndex;
    // Counts the decimal text up by one: in "199" the nines become zeros and the 1 becomes 2,
    // giving "200". When all digits were nines, "99" turns to "00" and a leading 1 is put in
    // front, giving "100".
    std::size_t i = DigitCount;
    while (i > 0 && Digits[i - 1] == '9') Digits[--i] = '0';
    if (i > 0) {
      ++Digits[i - 1];
    } else {
      std::memmove(Digits + 1, Digits, DigitCount);
      Digits[0] = '1';
      ++DigitCount;
    }
  }

 private:
  std::span<const std::string_view> Names;
  char Digits[16] = {};
  std::size_t DigitCount = 1;
  int RowIndex = 0;
  std::size_t ColumnIndex = 0;
};

}  // namespace

// Walks the section once without storing values. As long as table keys arrive as row 0 in all
// columns, then row 1 and so on, they are matched cheaply; keys of other settings in between do
// not disturb that order. The first table key out of place ends it for good, and later keys are
// parsed one by one.
TIndexedRowsScan ScanIndexedRows(const TCustomIniFile& Ini, std::string_view Section, std::string_view CountKey,
                                 std::span<const std::string_view> Names) {
  TIndexedRowsScan scan;
  const long long columns = static_cast<long long>(Names.size());
  long long keys = 0;      // table keys found in the writer's order
  long long present = 0;   // the highest row of a key out of that order, plus one
  TNextTableKey next(Names);
  scan.SectionFound = Ini.ForEachSectionValue(Section, [&](std::string_view line) {
    std::string_view value;
    // The usual line of a table in order is the key expected next: no parsing.
    if (scan.InOrder && columns > 0 && keys < INT_MAX && next.Match(line, value)) {
      // The bound on `keys` in the test above keeps the int row of `next` from overflowing.
      ++keys;
      next.Advance();
      return true;
    }
    if (line.size() > CountKey.size() && line[CountKey.size()] == '=' && line.starts_with(CountKey)) {
      scan.CountFound = true;
      // A view into the store's text, not a copy. Of several count lines the last one wins.
      scan.CountText = line.substr(CountKey.size() + 1);
      return true;
    }
    long long row = 0;
    std::size_t column = 0;
    // Any other table key stands out of the writer's order.
    if (columns > 0 && TableKeyOf(line, Names, row, column, &scan.Irregular)) {
      scan.InOrder = false;
      // Kept as a long long, since a key may name a row beyond an int; the result is clamped
      // below.
      present = std::max(present, row + 1);
      ++scan.Keys;
    }
    return true;
  });
  // Rounded up, so a row begun but not finished counts. With columns Re and Im, the keys Re[0],
  // Im[0], Re[1] make one whole row and two started.
  const long long started = columns > 0 ? (keys + columns - 1) / columns : 0;
  if (scan.InOrder && columns > 0) {
    scan.Rows = static_cast<int>(std::min<long long>(keys / columns, INT_MAX));
    scan.RowsStarted = static_cast<int>(std::min<long long>(started, INT_MAX));
  }
  scan.RowsPresent = static_cast<int>(std::min<long long>(std::max(present, started), INT_MAX));
  scan.Keys += keys;
  scan.Columns = Names.size();
  scan.HoldsRows = scan.Keys > 0;
  return scan;
}

// Valid only for a section whose scan was InOrder and found at least `Rows` whole rows; otherwise
// the walk would wait for a key that does not come and leave the later rows unvisited.
void VisitIndexedRows(const TCustomIniFile& Ini, std::string_view Section, std::span<const std::string_view> Names,
                      int Rows, const std::function<void(int Row, int Column, std::string_view Value)>& Visit) {
  if (Rows <= 0 || Names.empty()) return;
  // The scan found the table's keys in the writer's order, so each key is the next one
  // expected or no key of the table; the walk ends after the last row's last key.
  TNextTableKey next(Names);
  Ini.ForEachSectionValue(Section, [&](std::string_view line) {
    std::string_view value;
    if (!next.Match(line, value)) return true;
    Visit(next.Row(), static_cast<int>(next.Column()), value);
    next.Advance();
    // Returning false ends the walk, so lines after the wanted rows are not read.
    return next.Row() < Rows;
  });
}

// Hands over the values row by row, by either path. `Scan` must come from the same section and
// names. On the ordered path Missing is not called, because the scan has already found every key;
// on the other it may be empty, and absent keys are then skipped.
void ReadIndexedRows(const TCustomIniFile& Ini, std::string_view Section, std::span<const std::string_view> Names,
                     const TIndexedRowsScan& Scan, int Rows,
                     const std::function<void(int Row, int Column, std::string_view Value)>& Visit,
                     const std::function<void(int Row, int Column)>& Missing) {
  if (Rows <= 0 || Names.empty()) return;
  if (Scan.InOrder && Scan.Rows >= Rows) return VisitIndexedRows(Ini, Section, Names, Rows, Visit);
  // Each key made in one buffer, as IndexedKey spells it, for its lookup.
  std::string key;
  for (int row = 0; row < Rows; ++row) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, row).ptr;
    const std::string_view index(digits, static_cast<std::size_t>(end - digits));
    for (std::size_t column = 0; column < Names.size(); ++column) {
      // The buffer keeps its capacity between keys, so a long table does not allocate for each
      // lookup.
      key.assign(Names[column]).append("[").append(index).append("]");
      std::string_view value;
      if (Ini.FindValue(Section, key, value)) Visit(row, static_cast<int>(column), value);
      else if (Missing) Missing(row, static_cast<int>(column));
    }
  }
}

void RefuseMissingRows(const std::string& Path, int Count) {
  RefuseNamedFile(Path, std::string(LangText("it holds fewer rows than its count",
                                             "в нём меньше строк, чем его число строк")) +
                            " " + std::to_string(Count));
}

// Returns the row count once it agrees with the rows the scan found, and refuses the file by name
// otherwise. A section that does not exist is a table of no rows.
int WholeTableCount(const TIndexedRowsScan& Scan, std::string_view CountKey, TCountLine CountLine, int MaxCount,
                    const std::string& Path) {
  if (!Scan.SectionFound) return 0;
  if (!Scan.CountFound) {
    // The savers write the count before the rows, so rows without it are no table they
    // wrote; a section of other keys alone is the table of no rows where that is written so.
    if (CountLine == TCountLine::WithRows && !Scan.HoldsRows) return 0;
    RefuseNamedFile(Path, std::string(LangText("it holds no count", "в нём нет числа строк")) + " " +
                              std::string(CountKey));
  }
  int count = 0;
  // ParseInteger also reads hexadecimal, so "$FFFFFFFF" arrives as -1 and is refused as negative.
  // The message quotes the text as it stands in the file.
  if (!ParseInteger(Scan.CountText, count) || count < 0 || count > MaxCount) {
    RefuseNamedFile(Path, std::string(LangText("its count", "его число строк")) + " " + std::string(Scan.CountText) +
                              " " + LangText("lies outside", "вне пределов") + " 0.." + std::to_string(MaxCount));
  }
  // So a count that lies costs no more than the rows there: whatever reads the rows makes
  // room for no more rows than there are keys.
  if (count > (Scan.InOrder ? Scan.Rows : Scan.RowsPresent) ||
      static_cast<long long>(count) * static_cast<long long>(Scan.Columns) > Scan.Keys)
    RefuseMissingRows(Path, count);
  // Rows past the count would be dropped without a word: a count the file's own rows
  // outgrew (edited by hand, or two tables run together) names no table it can be.
  if (Scan.RowsPresent > count) {
    // RowsPresent includes a row only begun: a count of 1 beside Re[0], Im[0] and Re[1] is
    // refused, as 2 rows are present.
    RefuseNamedFile(Path, std::string(LangText("its count", "его число строк")) + " " + std::to_string(count) +
                              LangText(" names fewer rows than it holds: ", " меньше числа строк в нём: ") +
                              std::to_string(Scan.RowsPresent));
  }
  // A count that passes both comparisons equals RowsPresent.
  return count;
}

// The caller sets the size of Values, which stays as it is. Every element starts at zero, so an
// index without a line is zero, and indexes past the end are ignored.
void ReadIndexedComplexes(const TCustomIniFile* Ini, std::string_view Section, std::string_view Name,
                          TComplexes& Values) {
  std::fill(Values.begin(), Values.end(), TComplex());
  TDoubles numbers;
  // Lines in order, so that of two lines of one key the later wins, as a lookup finds it.
  Ini->ForEachSectionValue(Section, [&](std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return true;
    const long long index = IndexOfKey(line.substr(0, eq), Name);
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<unsigned long long>(index) >= Values.size()) return true;
    // One list serves all lines to save allocations, emptied so that the size test sees this
    // line's numbers only.
    numbers.clear();
    ParseNumberList(line.substr(eq + 1), numbers);
    // A line that does not hold two numbers stores zero, even over a good value from an earlier
    // line of the same key.
    Values[static_cast<std::size_t>(index)] = numbers.size() == 2 ? TComplex(numbers[0], numbers[1]) : TComplex();
    return true;
  });
}
