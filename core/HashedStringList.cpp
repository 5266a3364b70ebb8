#include "core/HashedStringList.h"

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
  // Entries go back in the order they were added, so later entries stay first.
  for (std::size_t i = 0; i < Items.size(); ++i) {
    int& head = Buckets[HashOf(Items[i].Key) & (Buckets.size() - 1)];
    Items[i].Next = head;
    head = static_cast<int>(i);
  }
}

void TStringHash::Reserve(std::size_t count) {
  std::size_t size = MinBuckets;
  while (size < count) size *= 2;
  if (size > Buckets.size()) Rehash(size);
}

void TStringHash::Add(std::string_view key, int value) {
  if (Items.size() >= 2 * Buckets.size()) {
    Items.push_back({std::string(key), value, -1});
    Rehash(Buckets.size() * 4);
    return;
  }
  int& head = Buckets[HashOf(key) & (Buckets.size() - 1)];
  Items.push_back({std::string(key), value, head});
  head = static_cast<int>(Items.size() - 1);
}

int TStringHash::ValueOf(std::string_view key) const {
  for (int i = Buckets[HashOf(key) & (Buckets.size() - 1)]; i >= 0; i = Items[static_cast<std::size_t>(i)].Next) {
    if (Items[static_cast<std::size_t>(i)].Key == key) return Items[static_cast<std::size_t>(i)].Value;
  }
  return -1;
}

void TStringHash::Clear() {
  Items.clear();
  Buckets.assign(MinBuckets, -1);
}

bool THashedStringList::NameOf(std::string_view text, std::string_view& name) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) return false;
  name = text.substr(0, eq);
  return true;
}

void THashedStringList::Add(std::string text) {
  Strings.push_back(std::move(text));
  // An entry appended at the end is exactly what a rebuild would put first in its chain,
  // so a valid index is kept up to date instead of thrown away.
  const int index = Count() - 1;
  const std::string& added = Strings.back();
  if (ValueHashValid) ValueHash.Add(added, index);
  std::string_view name;
  if (NameHashValid && NameOf(added, name)) NameHash.Add(name, index);
}

void THashedStringList::Delete(int index) {
  Strings.erase(Strings.begin() + index);
  Changed();
}

void THashedStringList::Clear() {
  Strings.clear();
  Changed();
}

void THashedStringList::UpdateValueHash() const {
  ValueHash.Clear();
  ValueHash.Reserve(Strings.size());
  for (std::size_t i = 0; i < Strings.size(); ++i) ValueHash.Add(Strings[i], static_cast<int>(i));
  ValueHashValid = true;
}

void THashedStringList::UpdateNameHash() const {
  NameHash.Clear();
  NameHash.Reserve(Strings.size());
  for (std::size_t i = 0; i < Strings.size(); ++i) {
    std::string_view name;
    if (NameOf(Strings[i], name)) NameHash.Add(name, static_cast<int>(i));
  }
  NameHashValid = true;
}

int THashedStringList::IndexOf(std::string_view text) const {
  if (!ValueHashValid) UpdateValueHash();
  return ValueHash.ValueOf(text);
}

int THashedStringList::IndexOfName(std::string_view name) const {
  if (!NameHashValid) UpdateNameHash();
  return NameHash.ValueOf(name);
}
