// Reads program messages, one a line, and prints what the parser makes of each unit, as
// the executor would run them: the row, its suffixes and parameters, or the error number
// that stops the message.
//
//   scpi_probe [INPUT] [--expect GOLDEN]
//
// Without INPUT the messages come from standard input. With --expect the output is
// compared with the golden file instead of printed; the first difference fails.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "bridge/ScpiParser.h"

namespace {

// Indexed by the numeric value of a parameter's Unit, so the order here must follow that
// enumeration. Entry 0 stands for no unit.
constexpr const char* UnitNames[] = {"",       "volt",   "ampere", "ohm",     "watt",       "dBW",
                                     "dBm",    "joule",  "farad",  "henry",   "hertz",      "second",
                                     "kelvin", "celsius", "fahrenheit", "dB", "ratio",      "degree"};

// Writes printable ASCII as it is and other bytes as \xNN. The backslash is escaped too, so that a
// literal "\x41" in a message can't be mistaken for an escaped byte.
void Escaped(std::ostream& out, std::string_view text) {
  for (char c : text) {
    // Where char is signed, a byte such as 0xD2 would be negative and print as ffffffd2 without
    // this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u >= 127 || c == '\\') {
      // Backslash, x, two hex digits and the closing NUL make five.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", u);
      out << hex;
    } else {
      out << c;
    }
  }
}

void Parameter(std::ostream& out, const ScpiParam& p) {
  switch (p.Kind) {
    case ScpiParamKind::Numeric: {
      // Mantissa and exponent are printed as stored, without forming a double, so the output shows
      // the parsed digits free of rounding.
      out << "num(" << (p.Negative() ? "-" : "") << p.Mantissa << 'e' << p.SignedExponent();
      const auto unit = static_cast<std::size_t>(p.Unit);
      // A unit beyond the table prints no name instead of reading past its end.
      if (unit != 0 && unit < std::size(UnitNames)) out << ' ' << UnitNames[unit];
      out << ')';
      break;
    }
    case ScpiParamKind::Boolean: out << "bool(" << (p.On ? 1 : 0) << ')'; break;
    case ScpiParamKind::Choice: out << "choice(" << int(p.Item) << ')'; break;
    case ScpiParamKind::String:
      out << "str(" << p.Quote;
      Escaped(out, p.Text);
      out << p.Quote << ')';
      break;
    case ScpiParamKind::List:
      out << "list(";
      Escaped(out, p.Text);
      out << ')';
      break;
    case ScpiParamKind::None: break;
  }
}

// The number the device reports for a code: the standard errors negative, its own not.
int Reported(int code) {
  return code == ScpiDataTypeError || code == ScpiParameterNotAllowed || code == ScpiMissingParameter ||
                 code == ScpiHeaderError
             ? -code
             : code;
}

// Echoes each line, then prints its units until the parser reports the end or an error. An error
// ends only its own line; reading goes on with the next one.
void Probe(std::istream& in, std::ostream& out) {
  ScpiParser parser;
  std::string line;
  while (std::getline(in, line)) {
    out << "> ";
    Escaped(out, line);
    out << '\n';
    std::size_t cursor = 0;
    // The cursor carries the position from one unit to the next within the line, and first is true
    // for the opening unit only. The loop has no condition of its own: it ends by one of the two
    // breaks.
    for (bool first = true;; first = false) {
      // Built anew on each pass, so parameters of the previous unit can't show up in this one.
      ScpiUnit unit;
      const int code = parser.ParseMessageUnit(line, cursor, first, unit);
      if (code == ScpiNoMoreUnits) break;
      if (code != 0) {
        out << "error=" << Reported(code) << '\n';
        break;
      }
      out << "row=" << RowIndex(unit.Row) << " suffixes=" << unit.Suffixes[0] << ',' << unit.Suffixes[1] << ','
          << unit.Suffixes[2];
      for (std::size_t k = 0; k < unit.Params.size(); ++k) {
        // The index k still counts a skipped slot, so a gap in the printed numbers, such as p0
        // then p2, shows which parameter was left out.
        if (unit.Params[k].Kind == ScpiParamKind::None) continue;
        out << " p" << k << '=';
        Parameter(out, unit.Params[k]);
      }
      out << '\n';
    }
  }
}

}  // namespace

// Exits with 0 on success or equal output, 1 on a difference, and 2 on bad usage or an unreadable
// input.
int main(int argc, char** argv) {
  std::string input;
  std::string golden;
  for (int a = 1; a < argc; ++a) {
    const std::string_view arg = argv[a];
    if (arg == "--expect" && a + 1 < argc) {
      golden = argv[++a];
    } else if (input.empty()) {
      input = arg;
    } else {
      std::cerr << "usage: scpi_probe [INPUT] [--expect GOLDEN]\n";
      return 2;
    }
  }
  // Output is collected first because the comparison needs the whole text.
  std::ostringstream out;
  if (input.empty()) {
    Probe(std::cin, out);
  } else {
    // Binary mode keeps the bytes unchanged: a carriage return before the newline stays in the
    // line and is printed as \x0d.
    std::ifstream in(input, std::ios::binary);
    if (!in) {
      std::cerr << "scpi_probe: cannot read " << input << '\n';
      return 2;
    }
    Probe(in, out);
  }
  if (golden.empty()) {
    std::cout << out.str();
    return 0;
  }
  std::ifstream expected(golden, std::ios::binary);
  const std::string want{std::istreambuf_iterator<char>(expected), std::istreambuf_iterator<char>()};
  const std::string got = out.str();
  if (got == want) return 0;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  // Finds the start of the differing line. The search begins one byte before the difference, so
  // that a newline at the difference itself is not taken for the line's start. With "> A\nrow=1"
  // against "> A\nrow=2", at is 8, lineStart 3 and from 4.
  const std::size_t lineStart = got.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
  // The same from serves both texts, since they agree up to at and from is never beyond it. If no
  // newline follows, the length becomes huge and substr stops at the end of the text.
  std::cerr << "scpi_probe: output differs from " << golden << " at byte " << at << ":\n  got:  "
            << got.substr(from, got.find('\n', at) - from) << "\n  want: "
            << want.substr(from, want.find('\n', at) - from) << '\n';
  return 1;
}
