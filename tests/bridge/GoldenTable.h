#pragma once
// The golden-table runner of the handler families. One file per family, one case a line,
// fields separated by "|" (blanks around them are dropped):
//   row | message | fake answers | expected log | reply | error queue
// - fake answers: entries separated by " ; ": "key=value" (the value in the path form,
//   "true"/"false" a boolean, "key=!201" a server code) or "channels=n";
// - expected log: the fake server's log entries separated by " ; ";
// - reply: "-" for none, "hex:" and the bytes in hex, else the text itself;
// - error queue: entries as SYSTem:ERRor? reads them, separated by " ; ".
// A line "rows: 4 7 15-24" names the rows the file covers: each must have a case.
// Lines starting with "#" and empty lines are skipped.

#include <string>
#include <vector>

struct GoldenCase {
  int Line = 0;
  int Row = -1;
  std::string Message;
  std::vector<std::string> Answers;
  std::vector<std::string> Log;
  std::string Reply;
  std::vector<std::string> Errors;
};

struct GoldenTable {
  std::vector<int> Rows;
  std::vector<GoldenCase> Cases;
};

class LinkFixture;

// Reads the file; a malformed line fails the test that reads it.
GoldenTable ReadGoldenTable(const std::string& path);
// Runs every case on a fresh device and fake server, and checks that every row of the
// file's range has a case; each mismatch is a test failure naming the line.
void RunGoldenTable(const GoldenTable& table);
// The bytes as upper-case hex digits, two a byte: the form of a "hex:" reply.
std::string GoldenHex(const std::string& bytes);
// Scripts the case's fake answers on the fixture's server.
void ApplyGoldenAnswers(const GoldenCase& c, LinkFixture& f);
