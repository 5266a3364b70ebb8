#pragma once
// A message as its parts: the program's own words and a user's texts (a file's name, a line
// of a file) quoted into it. Whoever passes a message on to another reader treats the two
// apart: the program's words may be told again in English, a user's text never is, and it
// is what gets shortened when the whole must fit a bound, so the reason keeps its end.
//
// Between the program and the bus bridge the parts travel in one text with marks: DLE (0x10)
// followed by STX (0x02) opens a user's text, DLE followed by ETX (0x03) closes it, and a
// DLE of either part is sent twice. A text without a DLE is all the program's words.

#include <string>
#include <string_view>
#include <vector>

struct TMessagePart {
  std::string Text;
  bool User = false;

  bool operator==(const TMessagePart&) const = default;
};

using TMessageParts = std::vector<TMessagePart>;

// The parts joined as the reader sees them: the user's texts as they stand.
std::string JoinedParts(const TMessageParts& parts);

// The parts in one text with the marks.
std::string MarkedParts(const TMessageParts& parts);

// The parts of a marked text; an unclosed user's text runs to the end, a stray mark is taken
// as it stands.
TMessageParts PartsOfMarked(std::string_view marked);

// A control byte (below 0x20, or DEL) as the program's words name it: "\x01".
std::string ControlByteName(unsigned char byte);

// The first control byte of the text, or -1.
int FirstControlByte(std::string_view text);

// The parts joined with every control byte of a user's text as "\xNN": a reader of the
// automation socket sees letters as they are, and a byte that would break or end its line
// by its name.
std::string JoinedWithControlBytesNamed(const TMessageParts& parts);

// Every file inside `dataRoot` named from it, in each part ("<root>/State/a.sta" as
// "State/a.sta"), as a controller names it: the folder's own path is none of a remote
// reader's business, and the socket's clients and the bus then read one name for one file.
// A file outside the folder keeps its whole path, one beside it whose name only starts as
// the folder's does ("<root>base/c") included. An empty root leaves the parts as they are.
void NameFilesFromDataFolder(TMessageParts& parts, std::string_view dataRoot);
