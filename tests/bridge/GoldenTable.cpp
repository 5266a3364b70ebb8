/*
 * Loads golden tables and plays them against the bridge. ReadGoldenTable turns the text into cases
 * and a list of rows to cover. RunGoldenTable then gives each case a new LinkFixture, so no state
 * passes between cases, and scripts the server's answers before it sends the message. Log, reply
 * and error queue are compared afterwards. Problems are reported as test failures, so a test must
 * be running.
 */
#include "tests/bridge/GoldenTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "remote/PathText.h"
#include "tests/bridge/LinkFixture.h"

namespace {

std::string GoldenTrim(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Empty parts are kept, so a line with blank fields still counts six of them.
std::vector<std::string> GoldenSplit(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(GoldenTrim(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return parts;
}

std::vector<std::string> GoldenList(const std::string& field) {
  // Splitting an empty field would give one empty string, which never equals an empty log or error
  // queue.
  if (field.empty()) return {};
  return GoldenSplit(field, " ; ");
}

}  // namespace

std::string GoldenHex(const std::string& bytes) {
  std::string out;
  char digits[3];
  // As a signed char, 0x80 would be widened to FFFFFF80 and cut to "FF" by the three-byte buffer.
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", c);
    out += digits;
  }
  return out;
}

GoldenTable ReadGoldenTable(const std::string& path) {
  GoldenTable table;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("rows:", 0) == 0) {
      for (const std::string& item : GoldenSplit(GoldenTrim(line.substr(5)), " ")) {
        const auto dash = item.find('-');
        // "15-24" gives lo 15 and hi 24, so ten rows; "4" has no dash and gives 4 for both.
        const int lo = std::stoi(item.substr(0, dash));
        const int hi = dash == std::string::npos ? lo : std::stoi(item.substr(dash + 1));
        for (int row = lo; row <= hi; ++row) table.Rows.push_back(row);
      }
      continue;
    }
    const std::vector<std::string> fields = GoldenSplit(line, "|");
    // The separator cannot be escaped, so a "|" inside a message would show up here as an extra
    // field.
    if (fields.size() != 6) {
      ADD_FAILURE() << path << ":" << number << ": " << fields.size() << " fields";
      continue;
    }
    GoldenCase c;
    c.Line = number;
    c.Row = std::stoi(fields[0]);
    c.Message = fields[1];
    c.Answers = GoldenList(fields[2]);
    c.Log = GoldenList(fields[3]);
    c.Reply = fields[4];
    c.Errors = GoldenList(fields[5]);
    table.Cases.push_back(std::move(c));
  }
  return table;
}

void ApplyGoldenAnswers(const GoldenCase& c, LinkFixture& f) {
  for (const std::string& answer : c.Answers) {
    // The first "=" ends the key, so a value may contain further ones.
    const auto eq = answer.find('=');
    ASSERT_NE(eq, std::string::npos) << answer;
    const std::string key = answer.substr(0, eq);
    const std::string value = answer.substr(eq + 1);
    if (key == "channels") {
      f.Server.ChannelCount = std::stoi(value);
    } else if (value == "true" || value == "false") {
      f.Server.Values[key] = Variant(value == "true");
    } else if (!value.empty() && value[0] == '!') {
      // Base 0 lets the table write a code in decimal, or in hex with 0x.
      f.Server.Codes[key] = static_cast<std::uint32_t>(std::stoul(value.substr(1), nullptr, 0));
    } else {
      Variant v;
      ASSERT_TRUE(ParsePathValue(value, v)) << value;
      f.Server.Values[key] = v;
    }
  }
}

void RunGoldenTable(const GoldenTable& table) {
  EXPECT_FALSE(table.Cases.empty());
  std::set<int> covered;
  for (const GoldenCase& c : table.Cases) {
    SCOPED_TRACE("line " + std::to_string(c.Line) + ": " + c.Message);
    covered.insert(c.Row);
    LinkFixture f;
    ApplyGoldenAnswers(c, f);
    const std::optional<std::string> reply = f.Ask(c.Message);
    EXPECT_EQ(f.Server.Log, c.Log);
    std::string got = "-";
    // The expected reply decides the form: binary replies are compared as hex, others as plain
    // text, and "-" stands for no reply.
    if (reply) got = c.Reply.rfind("hex:", 0) == 0 ? "hex:" + GoldenHex(*reply) : *reply;
    EXPECT_EQ(got, c.Reply);
    EXPECT_EQ(f.Errors(), c.Errors);
  }
  // Catches a row that is listed in the file but has no case.
  for (int row : table.Rows) EXPECT_TRUE(covered.count(row)) << "row " << row << " has no case";
}
