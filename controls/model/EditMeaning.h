#pragma once
// What an open edit's number means: the objects and settings it was typed for (a table,
// a trace and its format and domain, a channel and its sweep type) and the generation of
// the set-up they belong to. An editor records it when it opens; whatever changes the
// model afterwards, a record that no longer matches ends the edit, cancelled: a number
// typed for one meaning never lands on another. Built by whoever opens the editor, compared
// whole, never read part by part.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

class TEditMeaning {
 public:
  TEditMeaning& operator<<(std::uint64_t part) {
    Parts.push_back(part);
    return *this;
  }
  TEditMeaning& operator<<(const void* object) {
    return *this << static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
  }
  TEditMeaning& operator<<(bool flag) { return *this << static_cast<std::uint64_t>(flag ? 1 : 0); }
  template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  TEditMeaning& operator<<(T value) {
    return *this << static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
  }
  // A text (a unit) by its bytes, each part apart from the next.
  TEditMeaning& operator<<(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return *this << hash << static_cast<std::uint64_t>(text.size());
  }

  friend bool operator==(const TEditMeaning&, const TEditMeaning&) = default;

 private:
  std::vector<std::uint64_t> Parts;
};
