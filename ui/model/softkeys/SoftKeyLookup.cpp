/*
 * Finds keys by page and position, tag or name. The constructor sums the removals of the service
 * mode per page, and the position and tag queries rest on KeyCountOf, which cuts that many keys
 * off the page's end.
 */
#include "ui/model/softkeys/SoftKeyLookup.h"

TSoftKeyLookup::TSoftKeyLookup(TServiceMode mode) : Mode_(mode) {
  for (const auto& removal : KeyRemovals) {
    if (RemovalApplies(removal.When, mode)) {
      // Added rather than assigned, so several rows for one page accumulate.
      Removed_[static_cast<std::size_t>(removal.Page)] += removal.Count;
    }
  }
}

int TSoftKeyLookup::RemovedCount(PageId page) const { return Removed_[static_cast<std::size_t>(page)]; }

int TSoftKeyLookup::KeyCountOf(PageId page) const {
  const int count = KeysOf(page).Count - RemovedCount(page);
  return count > 0 ? count : 0;
}

int TSoftKeyLookup::PositionOf(KeyId key) const {
  const PageId page = PageOf(key);
  // With First 10, five keys and two removed, key 12 is at position 2, while key 13 gets 3, not
  // below the count of 3, and so -1.
  const int position = Index(key) - KeysOf(page).First;
  return position < KeyCountOf(page) ? position : -1;
}

KeyId TSoftKeyLookup::KeyAt(PageId page, int position) const {
  if (position < 0 || position >= KeyCountOf(page)) return NoKey;
  return static_cast<KeyId>(KeysOf(page).First + position);
}

KeyId TSoftKeyLookup::KeyByTag(PageId page, int tag) const {
  // Runs backwards so that the last of several equal tags wins.
  for (int position = KeyCountOf(page) - 1; position >= 0; --position) {
    const KeyId key = KeyAt(page, position);
    if (TagOf(key) == tag) return key;
  }
  return NoKey;
}

std::optional<PageId> TSoftKeyLookup::FindPage(std::string_view name) {
  for (int p = 0; p < PageCount; ++p) {
    if (SoftPageTable[static_cast<std::size_t>(p)].Name == name) return static_cast<PageId>(p);
  }
  return std::nullopt;
}

std::optional<KeyId> TSoftKeyLookup::FindKey(std::string_view name) {
  // Searches the whole catalogue, so a key the mode removed is found too.
  for (int k = 0; k < KeyCount; ++k) {
    if (SoftKeyTable[static_cast<std::size_t>(k)].Name == name) return static_cast<KeyId>(k);
  }
  return std::nullopt;
}
