#include "core/HashedStringList.h"

#include <climits>

// FNV-1a: every byte changes the hash. (A multiplying hash is zeroed by a NUL byte, which
// made all keys that end alike after one share a chain, and a lookup of every key of such
// a file quadratic.)
std::uint32_t TStringHash::HashOf(std::string_view key) {
  std::uint32_t h = 2166136261u;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

void TStringHash::Rehash(std::size_t bucketCount) {
  Buckets.assign(bucketCount, -1);
  for (std::size_t i = 0; i < Items.size(); ++i) {
    int& head = Buckets[Items[i].Hash & (Buckets.size() - 1)];
    Items[i].Next = head;
    head = static_cast<int>(i);
  }
}

void TStringHash::Insert(std::uint32_t hash, int value) {
  int& head = Buckets[hash & (Buckets.size() - 1)];
  Items.push_back({hash, value, head});
  head = static_cast<int>(Items.size() - 1);
  if (Items.size() > 2 * Buckets.size()) Rehash(Buckets.size() * 4);
}

void TStringHash::Reserve(std::size_t count) {
  Items.reserve(count);
  // Two keys a bucket, the load a growing index keeps too (Insert).
  std::size_t size = MinBuckets;
  while (2 * size < count) size *= 2;
  if (size > Buckets.size()) Rehash(size);
}

void TStringHash::Clear() {
  // Released, not just emptied: a list of many small sections must not keep an index each.
  std::vector<int>().swap(Buckets);
  std::vector<THashItem>().swap(Items);
}

bool THashedStringList::NameOf(std::string_view text, std::string_view& name) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  name = text.substr(0, eq);
  return true;
}

void THashedStringList::Split() const {
  if (RunCount == 0) return;
  std::vector<std::string_view> all;
  all.reserve(static_cast<std::size_t>(RunCount) + Strings.size());
  ForEach([&all](std::string_view text) {
    all.push_back(text);
    return true;
  });
  Strings.swap(all);
  Run = {};
  RunCount = 0;
  // The name indexes knew the entries by their place in the run.
  NameHashValid[0] = NameHashValid[1] = false;
}

void THashedStringList::Add(std::string_view text) {
  // A valid index covers entries one by one, so the run is split already.
  Strings.push_back(text);
  // An entry appended at the end is the latest of its key, exactly what a rebuild would
  // record, so a valid index is kept up to date instead of thrown away.
  const int index = Count() - 1;
  const std::string_view added = Strings.back();
  if (ValueHashValid) ValueHash.Add(added, index, [this](int i) { return TextAt(i); });
  std::string_view name;
  if (NameOf(added, name) && NameHashValid[KindOf(name)]) {
    const int place = static_cast<int>(Run.size()) + static_cast<int>(Strings.size()) - 1;
    NameHash(KindOf(name)).Add(name, place, [this](int p) { return NameAtPlace(p); });
  }
}

void THashedStringList::Delete(int index) {
  Split();
  Strings.erase(Strings.begin() + index);
  Changed();
}

void THashedStringList::Clear() {
  Run = {};
  RunCount = 0;
  Strings.clear();
  Changed();
}

void THashedStringList::UpdateValueHash() const {
  Split();
  ValueHash.Clear();
  ValueHash.Reserve(Strings.size());
  for (std::size_t i = 0; i < Strings.size(); ++i)
    ValueHash.Add(Strings[i], static_cast<int>(i), [this](int k) { return TextAt(k); });
  ValueHashValid = true;
}

void THashedStringList::UpdateNameHash(int kind) const {
  // Places in a run beyond an int cannot be recorded: such a run is split first.
  if (Run.size() > static_cast<std::size_t>(INT_MAX) - Strings.size()) Split();
  TStringHash& hash = NameHash(kind);
  hash.Clear();
  // Table rows are most of a long list; the other names, a few of them, grow their index.
  if (kind == 1) hash.Reserve(static_cast<std::size_t>(Count()));
  std::size_t place = 0;
  std::string_view text;
  for (std::size_t at = 0; Next(place, text); at = place) {
    std::string_view name;
    if (NameOf(text, name) && KindOf(name) == kind)
      hash.Add(name, static_cast<int>(at), [this](int p) { return NameAtPlace(p); });
  }
  NameHashValid[kind] = true;
}

int THashedStringList::IndexOf(std::string_view text) const {
  if (!ValueHashValid) UpdateValueHash();
  return ValueHash.ValueOf(text, [this](int i) { return TextAt(i); });
}

int THashedStringList::IndexOfName(std::string_view name) const {
  // Split, a place is an index.
  Split();
  const int kind = KindOf(name);
  if (!NameHashValid[kind]) UpdateNameHash(kind);
  return NameHash(kind).ValueOf(name, [this](int p) { return NameAtPlace(p); });
}

bool THashedStringList::FindName(std::string_view name, std::string_view& text) const {
  const int kind = KindOf(name);
  if (!NameHashValid[kind]) UpdateNameHash(kind);
  const int place = NameHash(kind).ValueOf(name, [this](int p) { return NameAtPlace(p); });
  if (place < 0) return false;
  text = TextAtPlace(place);
  return true;
}
