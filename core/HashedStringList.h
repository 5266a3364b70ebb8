#pragma once
// An ordered list of texts with two lazily built hash indexes: by whole text and by the
// name before the first "=". Among equal keys a lookup finds the entry with the highest
// index, so the last duplicate wins. Texts compare byte for byte, case-sensitively.

#include <cstdint>
#include <memory>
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
// its own). Entries read from a file come as one run of text, each ended by "\n" (a
// stored line never holds a line break), and the list keeps only the run: a walk through
// the list, and a lookup by name, read them where they lie. Only a deletion, an access by
// index or a lookup of a whole text splits the run into one view per entry, once; entries
// added later are views anyway.
class THashedStringList {
 public:
  int Count() const { return RunCount + static_cast<int>(Strings.size()); }
  std::string_view operator[](int index) const {
    Split();
    return Strings[static_cast<std::size_t>(index)];
  }
  // Every entry in order to visit(text), until visit returns false; false then.
  template <class Visit>
  bool ForEach(const Visit& visit) const {
    std::size_t place = 0;
    std::string_view text;
    while (Next(place, text))
      if (!visit(text)) return false;
    return true;
  }
  // A walk that can stop and go on later: starting from place 0, each call gives the next
  // entry and moves place past it; false after the last.
  bool Next(std::size_t& place, std::string_view& text) const {
    if (place < Run.size()) {
      const char* const at = Run.data() + place;
      const char* const stop = static_cast<const char*>(__builtin_memchr(at, '\n', Run.size() - place));
      text = std::string_view(at, static_cast<std::size_t>(stop - at));
      place = static_cast<std::size_t>(stop - Run.data()) + 1;
      return true;
    }
    const std::size_t index = place - Run.size();
    if (index >= Strings.size()) return false;
    text = Strings[index];
    ++place;
    return true;
  }

  void Add(std::string_view text);
  // Appends an entry whose text is followed by "\n" and starts right after the run's last
  // "\n", so the run grows over it. False, adding nothing, when the list holds entries one
  // by one or the text lies elsewhere: the caller adds it with Add then.
  bool ExtendRun(std::string_view text) {
    if (!Strings.empty() || (RunCount > 0 && text.data() != Run.data() + Run.size())) return false;
    Run = std::string_view(RunCount > 0 ? Run.data() : text.data(), Run.size() + text.size() + 1);
    ++RunCount;
    Changed();
    return true;
  }
  void Delete(int index);
  void Clear();
  // Points every entry at a copy of its text that copy(text) makes and hands back, the run
  // as a whole (the owner moving its text).
  template <class Copy>
  void MoveText(const Copy& copy) {
    if (RunCount > 0) Run = copy(Run);
    for (std::string_view& text : Strings) text = copy(text);
  }

  // Index of the last entry equal to the text, or -1.
  int IndexOf(std::string_view text) const;
  // Index of the last entry holding "=" whose text before the first "=" equals the name,
  // or -1.
  int IndexOfName(std::string_view name) const;
  // The text of that entry, without splitting the run; false when there is none.
  bool FindName(std::string_view name, std::string_view& text) const;

  // The text before the first "=", or nothing when the entry holds no "=".
  static bool NameOf(std::string_view text, std::string_view& name);

 private:
  void Changed() { ValueHashValid = NameHashValid[0] = NameHashValid[1] = false; }
  // The names are indexed in two kinds, each at the first lookup of its kind: names with a
  // "[" (the rows of a table, "Name[12]", usually read in a walk, never one by one) and
  // the others, so that looking up a setting beside a long table costs no index of the
  // table's keys.
  static int KindOf(std::string_view name) { return name.find('[') == std::string_view::npos ? 0 : 1; }
  // Turns the run into one view per entry, ahead of the entries added after it.
  void Split() const;
  void UpdateValueHash() const;
  void UpdateNameHash(int kind) const;
  std::string_view TextAt(int index) const { return Strings[static_cast<std::size_t>(index)]; }
  // The entry at a place of Next (which, once the run is split, is its index).
  std::string_view TextAtPlace(int place) const {
    std::size_t at = static_cast<std::size_t>(place);
    std::string_view text;
    Next(at, text);
    return text;
  }
  std::string_view NameAtPlace(int place) const {
    std::string_view name;
    NameOf(TextAtPlace(place), name);
    return name;
  }

  // The first RunCount entries, each ended by "\n"; the rest are in Strings. Once split,
  // every entry is in Strings.
  mutable std::string_view Run;
  mutable int RunCount = 0;
  mutable std::vector<std::string_view> Strings;
  mutable TStringHash ValueHash;  // entries by index
  // Entries by their place in a walk, by KindOf their name. The table rows' index is made
  // only when one is looked up: a store of a million one-line sections holds a list each,
  // and a second index held in place would add its size to every one of them.
  class TRowNameHash {
   public:
    TRowNameHash() = default;
    TRowNameHash(const TRowNameHash& other)
        : Hash(other.Hash ? std::make_unique<TStringHash>(*other.Hash) : nullptr) {}
    TRowNameHash& operator=(const TRowNameHash& other) {
      if (this != &other) Hash = other.Hash ? std::make_unique<TStringHash>(*other.Hash) : nullptr;
      return *this;
    }
    TRowNameHash(TRowNameHash&&) noexcept = default;
    TRowNameHash& operator=(TRowNameHash&&) noexcept = default;
    TStringHash& Get() {
      if (!Hash) Hash = std::make_unique<TStringHash>();
      return *Hash;
    }

   private:
    std::unique_ptr<TStringHash> Hash;
  };
  TStringHash& NameHash(int kind) const { return kind == 0 ? SettingNameHash : RowNameHash.Get(); }
  mutable TStringHash SettingNameHash;
  mutable TRowNameHash RowNameHash;
  mutable bool ValueHashValid = false;
  mutable bool NameHashValid[2] = {false, false};
};
