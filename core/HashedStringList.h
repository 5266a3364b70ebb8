#pragma once
// An ordered list of texts with two lazily built hash indexes: by whole text and by the
// name before the first "=". Among equal keys a lookup finds the entry with the highest
// index, so the last duplicate wins. Texts compare byte for byte, case-sensitively.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A chained hash index from a key to the highest entry index holding that key. It keeps no
// copy of the keys: the caller's KeyAt(index) gives the key of an entry, so an index costs
// a few bytes per distinct key whatever the keys' length, and nothing before its first
// entry. Repeated keys share one item, so no chain grows with duplicates.
class TStringHash {
 public:
  static std::uint32_t HashOf(std::string_view key);

  // Records that entry `value` (higher than every earlier value) holds `key`.
  template <class KeyAt>
  void Add(std::string_view key, int value, const KeyAt& keyAt) {
    const std::uint32_t hash = HashOf(key);
    if (Buckets.empty()) Rehash(MinBuckets);
    for (int i = Buckets[hash & (Buckets.size() - 1)]; i >= 0; i = Items[static_cast<std::size_t>(i)].Next) {
      THashItem& item = Items[static_cast<std::size_t>(i)];
      if (item.Hash == hash && keyAt(item.Value) == key) {
        item.Value = value;
        return;
      }
    }
    Insert(hash, value);
  }

  // The latest entry holding the key, or -1.
  template <class KeyAt>
  int ValueOf(std::string_view key, const KeyAt& keyAt) const {
    if (Buckets.empty()) return -1;
    const std::uint32_t hash = HashOf(key);
    for (int i = Buckets[hash & (Buckets.size() - 1)]; i >= 0; i = Items[static_cast<std::size_t>(i)].Next) {
      const THashItem& item = Items[static_cast<std::size_t>(i)];
      if (item.Hash == hash && keyAt(item.Value) == key) return item.Value;
    }
    return -1;
  }

  // Frees the index.
  void Clear();
  // Sizes the bucket array for about `count` keys (used before a full rebuild).
  void Reserve(std::size_t count);

 private:
  static constexpr std::size_t MinBuckets = 16;
  struct THashItem {
    std::uint32_t Hash;
    int Value;
    int Next;  // index of the next item of the chain, -1 at its end
  };
  void Insert(std::uint32_t hash, int value);
  void Rehash(std::size_t bucketCount);

  std::vector<int> Buckets;  // head item per bucket, -1 when empty; empty or a power of two long
  std::vector<THashItem> Items;
};

// The entries are views: the list does not own their text, its owner keeps the text alive
// and unchanged as long as the entries stand (the ini store keeps its lines in blocks of
// its own). So a list costs one pointer and one length per entry, and a file's lines need
// no allocation each.
class THashedStringList {
 public:
  int Count() const { return static_cast<int>(Strings.size()); }
  std::string_view operator[](int index) const { return Strings[static_cast<std::size_t>(index)]; }
  const std::vector<std::string_view>& Items() const { return Strings; }

  void Add(std::string_view text);
  void Delete(int index);
  void Clear();
  // Room for `count` entries, so a list filled from a file of known size never holds
  // twice the room it needs.
  void Reserve(std::size_t count) { Strings.reserve(count); }
  // Points the entry at other text of equal content (the owner moving its text).
  void Repoint(int index, std::string_view text) { Strings[static_cast<std::size_t>(index)] = text; }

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
  std::string_view TextAt(int index) const { return Strings[static_cast<std::size_t>(index)]; }
  std::string_view NameAt(int index) const {
    std::string_view name;
    NameOf(TextAt(index), name);
    return name;
  }

  std::vector<std::string_view> Strings;
  mutable TStringHash ValueHash;
  mutable TStringHash NameHash;
  mutable bool ValueHashValid = false;
  mutable bool NameHashValid = false;
};
