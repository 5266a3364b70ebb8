#include "core/RemoteFileName.h"

#include <vector>

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

TRemoteFileName Refusal() { return {TRemoteFileName::TKind::Refused, {}}; }

}  // namespace

TRemoteFileName MapRemoteFileName(const std::string& DataRoot, std::string_view Name) {
  if (Name.find('\0') != std::string_view::npos) return Refusal();
  std::string text(Name);
  for (char& c : text)
    if (c == '\\') c = '/';
  bool drive = false;
  if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':') {
    text.erase(0, 2);
    drive = true;
  }
  if (!drive && text.find('/') == std::string::npos) {
    if (text == "..") return Refusal();
    return {TRemoteFileName::TKind::Bare, text};
  }

  std::vector<std::string_view> segments;
  const std::string_view rest = text;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = rest.find('/', start);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view segment = rest.substr(start, end - start);
    if (segment == "..") {
      if (segments.empty()) return Refusal();
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }

  std::string path = DataRoot;
  if (path.empty() || path.back() != '/') path += '/';
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i != 0) path += '/';
    path += segments[i];
  }
  if (!segments.empty() && !text.empty() && text.back() == '/') path += '/';
  return {TRemoteFileName::TKind::Mapped, path};
}
