/*
 * Turns a message's parts into one marked text and back, and joins them for a reader. MarkedParts
 * and PartsOfMarked agree on the mark bytes; a round trip keeps the user's texts, but neighbouring
 * program parts merge and empty ones vanish, since nothing marks their borders. The other
 * functions spell out control bytes and take the data folder's path out of the parts.
 */
#include "core/UserText.h"

namespace {

constexpr char Dle = 0x10;
constexpr char Open = 0x02;
constexpr char Close = 0x03;

// Doubling keeps a DLE of the text from pairing with the byte after it: 10 02 goes out as 10 10
// 02, which cannot be read as an opening mark.
void AppendStuffed(std::string& out, std::string_view text) {
  for (const char c : text) {
    out += c;
    if (c == Dle) out += Dle;
  }
}

bool IsControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string JoinedParts(const TMessageParts& parts) {
  std::string text;
  for (const TMessagePart& part : parts) text += part.Text;
  return text;
}

std::string MarkedParts(const TMessageParts& parts) {
  std::string marked;
  for (const TMessagePart& part : parts) {
    if (part.User) marked += {Dle, Open};
    AppendStuffed(marked, part.Text);
    if (part.User) marked += {Dle, Close};
  }
  return marked;
}

TMessageParts PartsOfMarked(std::string_view marked) {
  TMessageParts parts;
  TMessagePart current;
  auto flush = [&] {
    if (!current.Text.empty()) parts.push_back(current);
    current.Text.clear();
  };
  for (std::size_t i = 0; i < marked.size(); ++i) {
    const char c = marked[i];
    // A DLE in the last place has no second byte to give it a meaning, so it stays as text.
    if (c != Dle || i + 1 == marked.size()) {
      current.Text += c;
      continue;
    }
    const char next = marked[i + 1];
    if (next == Dle) {
      current.Text += Dle;
      ++i;
    } else if (next == Open && !current.User) {
      // The program's words so far become a part of their own before the flag flips, because User
      // holds for the whole of current.
      flush();
      current.User = true;
      ++i;
    } else if (next == Close && current.User) {
      // An empty user's text is a part all the same: the reader sees "" where it stood.
      parts.push_back(current);
      current.Text.clear();
      current.User = false;
      ++i;
    } else {
      // Only the DLE is taken here. The byte after it gets its own turn in the loop, so an opening
      // mark inside a user's text leaves both its bytes there.
      current.Text += c;
    }
  }
  if (current.User || !current.Text.empty()) parts.push_back(current);
  return parts;
}

std::string ControlByteName(unsigned char byte) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  return std::string("\\x") + Hex[byte >> 4] + Hex[byte & 15];
}

int FirstControlByte(std::string_view text) {
  for (const char c : text)
    if (IsControlByte(static_cast<unsigned char>(c))) return static_cast<unsigned char>(c);
  // Bytes are returned as unsigned values, so a NUL gives 0 and -1 stays free for "none".
  return -1;
}

std::string JoinedWithControlBytesNamed(const TMessageParts& parts) {
  std::string text;
  for (const TMessagePart& part : parts) {
    if (!part.User) {
      text += part.Text;
      continue;
    }
    for (const char c : part.Text) {
      const auto byte = static_cast<unsigned char>(c);
      if (IsControlByte(byte))
        text += ControlByteName(byte);
      else
        text += c;
    }
  }
  return text;
}

void NameFilesFromDataFolder(TMessageParts& parts, std::string_view dataRoot) {
  while (!dataRoot.empty() && dataRoot.back() == '/') dataRoot.remove_suffix(1);
  // A root made only of slashes ends here too; otherwise the search below would be for "/" and
  // would erase every slash of the text.
  if (dataRoot.empty()) return;
  const std::string inside = std::string(dataRoot) + "/";
  for (TMessagePart& part : parts)
    for (std::size_t at; (at = part.Text.find(inside)) != std::string::npos;) part.Text.erase(at, inside.size());
}
