#pragma once
// What the handlers ask of a key before they touch it: its page, kind, tag and position
// among its page's keys, by id, from the catalogue and the removals of the run's service
// mode. A removed key keeps its id and sits at position -1; the keys after it move up.

#include <array>
#include <optional>
#include <string_view>

#include "ui/model/softkeys/SoftKeyTable.h"

class TSoftKeyLookup {
 public:
  explicit TSoftKeyLookup(TServiceMode mode = TServiceMode::Full);

  TServiceMode Mode() const { return Mode_; }

  static PageId PageOf(KeyId key) { return KeyInfo(key).Page; }
  static TSoftKeyKind KindOf(KeyId key) { return KeyInfo(key).Kind; }
  static int TagOf(KeyId key) { return KeyInfo(key).Tag; }
  static PageId LinkOf(KeyId key) { return KeyInfo(key).Link; }

  // Index among the page's keys in screen order, the title key not counted; -1 when the
  // run's service mode removed the key.
  int PositionOf(KeyId key) const;
  bool IsRemoved(KeyId key) const { return PositionOf(key) < 0; }
  // The keys the page keeps in this mode.
  int KeyCountOf(PageId page) const;
  // The key at a position, NoKey outside the page.
  KeyId KeyAt(PageId page, int position) const;
  // The last kept key of the page with this tag, NoKey when none.
  KeyId KeyByTag(PageId page, int tag) const;
  // How many of the page's last keys this mode removes.
  int RemovedCount(PageId page) const;

  static std::optional<PageId> FindPage(std::string_view name);
  static std::optional<KeyId> FindKey(std::string_view name);

 private:
  TServiceMode Mode_;
  std::array<int, PageCount> Removed_{};
};
