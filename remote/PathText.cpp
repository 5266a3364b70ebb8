/*
 * Turns one line of path text into a TPathCall or a Variant, and writes calls, values and replies
 * back as text. Reading runs through a TReader, a cursor over the text that ParsePathCall and
 * ParsePathValue each make anew, with one character deciding what comes next and no step undone.
 * Writing appends to a string, and AppendQuoted escapes the two characters that the reader
 * unescapes. A value written for an empty Variant reads back as an empty text, so that kind does
 * not survive the round trip.
 */
#include "remote/PathText.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

#include "core/FloatText.h"

namespace {

// Holds a view of the text, not a copy, so the caller's text must outlive the reader. The methods
// share Pos, and the first failure leaves its message in Error.
class TReader {
 public:
  explicit TReader(std::string_view text) : Text(text) {}

  void SkipBlanks() {
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t')) ++Pos;
  }
  bool AtEnd() {
    SkipBlanks();
    return Pos >= Text.size();
  }
  // Skips blanks even when the character does not match, so a failure reported next points at the
  // offending character rather than at the blank before it.
  bool Take(char c) {
    SkipBlanks();
    if (Pos < Text.size() && Text[Pos] == c) {
      ++Pos;
      return true;
    }
    return false;
  }
  bool Name(std::string& out) {
    SkipBlanks();
    const std::size_t start = Pos;
    // The cast matters: isalnum on a negative char is undefined, and bytes above 127 may be
    // negative.
    while (Pos < Text.size() &&
           (std::isalnum(static_cast<unsigned char>(Text[Pos])) || Text[Pos] == '_'))
      ++Pos;
    out.assign(Text.substr(start, Pos - start));
    return !out.empty() && !std::isdigit(static_cast<unsigned char>(out[0]));
  }

  // `depth` is 0 for a value on its own and 1 for an array's element, which is how "[[1]]" is
  // refused at the inner bracket, column 2.
  bool Value(Variant& out, int depth = 0) {
    SkipBlanks();
    if (Pos >= Text.size()) return Fail("a value expected");
    const char c = Text[Pos];
    if (c == '"') return String(out);
    if (c == '[') {
      if (depth > 0) return Fail("arrays do not nest");
      ++Pos;
      VariantArray items;
      // Starts true, so "[]" gives an empty array of doubles; [1,2.5] gives doubles too, while
      // [1,"a"] keeps each element's own kind.
      bool allNumbers = true;
      if (!Take(']')) {
        // A comma promises another element: "[1,]" fails with "a value expected" at the closing
        // bracket.
        do {
          Variant item;
          if (!Value(item, depth + 1)) return false;
          if (item.kind() != Variant::Kind::Int && item.kind() != Variant::Kind::Double)
            allNumbers = false;
          items.push_back(std::move(item));
        } while (Take(','));
        if (!Take(']')) return Fail("\"]\" expected");
      }
      if (allNumbers) {
        std::vector<double> numbers;
        numbers.reserve(items.size());
        for (const Variant& item : items) numbers.push_back(VariantToDouble(item));
        out = Variant(std::move(numbers));
      } else {
        out = Variant(std::move(items));
      }
      return true;
    }
    return Number(out);
  }

  // Keeps the first message, the one nearest the cause, so callers may fail again on the way out.
  // Columns count from 1. Returns false so that a caller can return it directly.
  bool Fail(const char* what) {
    if (Error.empty()) Error = std::string(what) + " at column " + std::to_string(Pos + 1);
    return false;
  }

  std::string_view Text;
  std::size_t Pos = 0;
  std::string Error;

 private:
  bool String(Variant& out) {
    ++Pos;  // the opening quote
    std::string s;
    while (Pos < Text.size()) {
      char c = Text[Pos++];
      if (c == '"') {
        out = Variant(std::move(s));
        return true;
      }
      if (c == '\\') {
        // A backslash that ends the text has nothing to escape and is reported as unterminated
        // text.
        if (Pos >= Text.size()) break;
        c = Text[Pos++];
        if (c != '"' && c != '\\') return Fail("only \\\" and \\\\ are escapes");
      }
      s += c;
    }
    return Fail("unterminated text");
  }

  bool Number(Variant& out) {
    const std::size_t start = Pos;
    while (Pos < Text.size() && std::string_view("+-0123456789.eE").find(Text[Pos]) != std::string_view::npos)
      ++Pos;
    const std::string_view token = Text.substr(start, Pos - start);
    if (token.empty()) return Fail("a value expected");
    if (token.find_first_of(".eE") == std::string_view::npos) {
      std::int64_t i = 0;
      // from_chars accepts no leading plus, so it is stepped over.
      const char* first = token.data() + (token[0] == '+' ? 1 : 0);
      // Reading into 64 bits lets the range test below see values past 32 bits: 3000000000 parses
      // here, fails the test and becomes a double. "1e6" never gets here, because its exponent
      // makes it a double.
      const auto [end, ec] = std::from_chars(first, token.data() + token.size(), i);
      // "-0" stays a double: the integer would lose its sign.
      if (ec == std::errc() && end == token.data() + token.size() && !(i == 0 && token[0] == '-') &&
          i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max()) {
        out = Variant(static_cast<std::int32_t>(i));
        return true;
      }
    }
    double d = 0;
    // Only "." as separator here: "," separates arguments.
    if (token.find(',') != std::string_view::npos || !TryParseFloat(token, d)) {
      // Moves back so the reported column is where the number begins.
      Pos = start;
      return Fail("not a number");
    }
    out = Variant(d);
    return true;
  }
};

// The list is optional: "ABORt" and "ABORt()" both leave `args` empty and succeed.
bool Args(TReader& r, std::vector<Variant>& args) {
  if (!r.Take('(')) return true;
  if (r.Take(')')) return true;
  do {
    Variant v;
    if (!r.Value(v)) return false;
    args.push_back(std::move(v));
  } while (r.Take(','));
  if (!r.Take(')')) return r.Fail("\")\" expected");
  return true;
}

void AppendQuoted(std::string& out, const std::string& s) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

// `call` is reset first and may be partly filled when this fails; `error` is written only on
// failure.
bool ParsePathCall(std::string_view text, TPathCall& call, std::string& error) {
  call = TPathCall{};
  TReader r(text);
  std::vector<TPathStep> steps;
  do {
    TPathStep step;
    if (!r.Name(step.Name)) {
      r.Fail("a name expected");
      error = r.Error;
      return false;
    }
    if (!Args(r, step.Args)) {
      error = r.Error;
      return false;
    }
    steps.push_back(std::move(step));
  } while (r.Take('.'));

  // The loop above ran at least once, so back() exists. Names are read alike until the dots end,
  // and only then is the last one known to be the member: SENSe(1).FREQuency.STARt gives two steps
  // and the member STARt.
  TPathStep last = std::move(steps.back());
  steps.pop_back();
  call.Steps = std::move(steps);
  call.Member = std::move(last.Name);
  call.Args = std::move(last.Args);
  if (r.Take('?')) {
    call.Kind = TMemberKind::Get;
  } else if (r.Take('=')) {
    Variant value;
    if (!r.Value(value)) {
      error = r.Error;
      return false;
    }
    call.Kind = TMemberKind::Put;
    // The value goes behind the member's own arguments: DATA("ER",1,1) = [0.5,0] ends with four,
    // the array last. FormatPathCall relies on this order.
    call.Args.push_back(std::move(value));
  } else {
    call.Kind = TMemberKind::Method;
  }
  if (!r.AtEnd()) {
    r.Fail("unexpected text");
    error = r.Error;
    return false;
  }
  return true;
}

std::string FormatPathValue(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Empty:
      return "\"\"";
    case Variant::Kind::String: {
      std::string out;
      AppendQuoted(out, value.asString());
      return out;
    }
    case Variant::Kind::DoubleArray:
    case Variant::Kind::VariantArray:
      // Passes itself as the formatter, so elements are quoted and written as single values are.
      return BracketedElements(value, FormatPathValue);
    default:
      return VariantToText(value);
  }
}

bool ParsePathValue(std::string_view text, Variant& value) {
  TReader r(text);
  return r.Value(value) && r.AtEnd();
}

namespace {

// Writes the first `count` of `args`, which lets a put hold back its value. `parens` forces "()"
// when there are none.
void AppendStep(std::string& out, const std::string& name, const std::vector<Variant>& args,
                std::size_t count, bool parens) {
  out += name;
  if (count == 0 && !parens) return;
  out += '(';
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += FormatPathValue(args[i]);
  }
  out += ')';
}

}  // namespace

std::string FormatPathCall(const TPathCall& call) {
  std::string out;
  for (const TPathStep& step : call.Steps) {
    AppendStep(out, step.Name, step.Args, step.Args.size(), false);
    out += '.';
  }
  switch (call.Kind) {
    case TMemberKind::Get:
      AppendStep(out, call.Member, call.Args, call.Args.size(), false);
      out += " ?";
      break;
    case TMemberKind::Put:
      // The test for no arguments keeps size() - 1 from wrapping round to a huge count.
      AppendStep(out, call.Member, call.Args, call.Args.empty() ? 0 : call.Args.size() - 1, false);
      out += " = ";
      if (!call.Args.empty()) out += FormatPathValue(call.Args.back());
      break;
    case TMemberKind::Method:
      // A method keeps its empty parentheses, ABORt(), whereas steps, queries and puts drop them.
      AppendStep(out, call.Member, call.Args, call.Args.size(), true);
      break;
  }
  return out;
}

std::string FormatPathDone(const std::string& note) {
  std::string out = "ok";
  if (note.empty()) return out;
  out += ' ';
  AppendQuoted(out, note);
  return out;
}

std::string FormatPathError(std::uint32_t status, const std::string& message,
                            const std::string& interfaceName) {
  // Needs 11 bytes: "0x", eight digits and the terminator. Status 5 gives 0x00000005.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(status));
  std::string out = "error ";
  out += hex;
  out += ' ';
  AppendQuoted(out, message);
  out += " [" + interfaceName + "]";
  return out;
}
