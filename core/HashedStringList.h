#pragma once
// An ordered list of texts with two lazily built hash indexes: by whole text and by the
// name before the first "=". Among equal keys a lookup finds the entry with the highest
// index, so the last duplicate wins. Texts compare byte for byte, case-sensitively.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A chained hash table of text -> integer. An entry added later is found before an
// earlier entry of the same key. The bucket array grows with the entries, so a lookup
// stays cheap however large the list.
class TStringHash {
 public:
  TStringHash() { Buckets.assign(MinBuckets, -1); }

  static std::uint32_t HashOf(std::string_view key);

  void Add(std::string_view key, int value);
  // The value of the latest entry of that key, or -1.
  int ValueOf(std::string_view key) const;
  void Clear();
  // Sizes the bucket array for about `count` entries (used before a full rebuild).
  void Reserve(std::size_t count);

 private:
  // Small to start: a file of many short sections holds two of these per section, and the
  // array grows with the entries anyway.
  static constexpr std::size_t MinBuckets = 16;
  struct THashItem {
    std::string Key;
    int Value;
    int Next;  // index of the next entry of the chain, -1 at its end
  };
  void Rehash(std::size_t bucketCount);

  std::vector<int> Buckets;  // head entry per bucket, -1 when empty; a power of two long
  std::vector<THashItem> Items;
};

class THashedStringList {
 public:
  int Count() const { return static_cast<int>(Strings.size()); }
  const std::string& operator[](int index) const { return Strings[static_cast<std::size_t>(index)]; }
  const std::vector<std::string>& Items() const { return Strings; }

  void Add(std::string text);
  void Delete(int index);
  void Clear();

  // Index of the last entry equal to the text, or -1.
  int IndexOf(std::string_view text) const;
  // Index of the last entry holding "=" whose text before the first "=" equals the name,
  // or -1.
  int IndexOfName(std::string_view name) const;

  // The text before the first "=", or nothing when the entry holds no "=".
  static bool NameOf(std::string_view text, std::string_view& name);

 private:
  void Changed() { ValueHashValid = NameHashValid = false; }
  void UpdateValueHash() const;
  void UpdateNameHash() const;

  std::vector<std::string> Strings;
  mutable TStringHash ValueHash;
  mutable TStringHash NameHash;
  mutable bool ValueHashValid = false;
  mutable bool NameHashValid = false;
};
