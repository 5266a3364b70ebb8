#pragma once
// The soft-key catalogue as constants: page, key and menu item ids made from
// SoftKeyCatalogue.def, and for each the facts the tree is built from and the handlers
// look up (page, kind, tag, link, position). Nothing here reads a widget or a caption.

#include <array>
#include <cstdint>
#include <string_view>

enum class PageId : std::int16_t {
#define KVZ_PAGE(page, title, parent) page,
#include "ui/model/softkeys/SoftKeyCatalogue.def"
};

enum class KeyId : std::int16_t {
#define KVZ_KEY(page, key, caption, sub, kind, link, radio, tag, disabled, checked) key,
#include "ui/model/softkeys/SoftKeyCatalogue.def"
};

enum class MenuTopId : std::int8_t {
#define KVZ_MENU_TOP(top, caption) top,
#include "ui/model/softkeys/SoftKeyCatalogue.def"
};

enum class MenuItemId : std::int8_t {
#define KVZ_MENU_PAGE(top, item, caption, page) item,
#define KVZ_MENU_KEY(top, item, caption, key) item,
#define KVZ_MENU_EDIT(top, item, caption, key) item,
#include "ui/model/softkeys/SoftKeyCatalogue.def"
};

inline constexpr int PageCount = 0
#define KVZ_PAGE(page, title, parent) +1
#include "ui/model/softkeys/SoftKeyCatalogue.def"
    ;
inline constexpr int KeyCount = 0
#define KVZ_KEY(page, key, caption, sub, kind, link, radio, tag, disabled, checked) +1
#include "ui/model/softkeys/SoftKeyCatalogue.def"
    ;
inline constexpr int MenuTopCount = 0
#define KVZ_MENU_TOP(top, caption) +1
#include "ui/model/softkeys/SoftKeyCatalogue.def"
    ;
inline constexpr int MenuItemCount = 0
#define KVZ_MENU_PAGE(top, item, caption, page) +1
#define KVZ_MENU_KEY(top, item, caption, key) +1
#define KVZ_MENU_EDIT(top, item, caption, key) +1
#include "ui/model/softkeys/SoftKeyCatalogue.def"
    ;
// Every row of the drop-down menus, separators included.
inline constexpr int MenuEntryCount = 0
#define KVZ_MENU_PAGE(top, item, caption, page) +1
#define KVZ_MENU_KEY(top, item, caption, key) +1
#define KVZ_MENU_EDIT(top, item, caption, key) +1
#define KVZ_MENU_SEP(top) +1
#include "ui/model/softkeys/SoftKeyCatalogue.def"
    ;

// The parent of the root and of the pages no key opens; the link of a key that opens
// nothing.
inline constexpr PageId NoPage = static_cast<PageId>(-1);
inline constexpr KeyId NoKey = static_cast<KeyId>(-1);
inline constexpr MenuItemId NoMenuItem = static_cast<MenuItemId>(-1);

enum class TSoftKeyKind : std::uint8_t { Plain, Value, Text };

struct TSoftPageInfo {
  std::string_view Name;
  std::string_view Title;
  PageId Parent;
};

struct TSoftKeyInfo {
  std::string_view Name;
  std::string_view Caption;
  std::string_view SubCaption;
  PageId Page;
  TSoftKeyKind Kind;
  PageId Link;
  bool Radio;
  int Tag;
  bool Disabled;
  bool Checked;
};

enum class TMenuAction : std::uint8_t { Page, Key, Edit, Separator };

struct TMenuTopInfo {
  std::string_view Name;
  std::string_view Caption;
};

struct TMenuEntry {
  MenuTopId Top;
  TMenuAction Action;
  MenuItemId Item;  // NoMenuItem for a separator
  std::string_view Name;
  std::string_view Caption;
  PageId Page;  // of a page item
  KeyId Key;    // of a key or edit item
};

// When a removal applies: without either service mode, in the reduced one, in every mode.
enum class TRemovalWhen : std::uint8_t { NoService, ReducedService, Always };

struct TKeyRemoval {
  PageId Page;
  TRemovalWhen When;
  int Count;
};

enum class TServiceMode : std::uint8_t { None, Reduced, Full };

inline constexpr std::array<TSoftPageInfo, PageCount> SoftPageTable{{
#define KVZ_TO(p) PageId::p
#define KVZ_NONE NoPage
#define KVZ_PAGE(page, title, parent) {#page, title, parent},
#include "ui/model/softkeys/SoftKeyCatalogue.def"
#undef KVZ_TO
#undef KVZ_NONE
}};

inline constexpr std::array<TSoftKeyInfo, KeyCount> SoftKeyTable{{
#define KVZ_TO(p) PageId::p
#define KVZ_NONE NoPage
#define KVZ_KEY(page, key, caption, sub, kind, link, radio, tag, disabled, checked) \
  {#key, caption, sub, PageId::page, TSoftKeyKind::kind, link, radio != 0, tag, disabled != 0, checked != 0},
#include "ui/model/softkeys/SoftKeyCatalogue.def"
#undef KVZ_TO
#undef KVZ_NONE
}};

inline constexpr std::array<TMenuTopInfo, MenuTopCount> MenuTops{{
#define KVZ_MENU_TOP(top, caption) {#top, caption},
#include "ui/model/softkeys/SoftKeyCatalogue.def"
}};

inline constexpr std::array<TMenuEntry, MenuEntryCount> MenuEntries{{
#define KVZ_MENU_PAGE(top, item, caption, page) \
  {MenuTopId::top, TMenuAction::Page, MenuItemId::item, #item, caption, PageId::page, NoKey},
#define KVZ_MENU_KEY(top, item, caption, key) \
  {MenuTopId::top, TMenuAction::Key, MenuItemId::item, #item, caption, NoPage, KeyId::key},
#define KVZ_MENU_EDIT(top, item, caption, key) \
  {MenuTopId::top, TMenuAction::Edit, MenuItemId::item, #item, caption, NoPage, KeyId::key},
#define KVZ_MENU_SEP(top) {MenuTopId::top, TMenuAction::Separator, NoMenuItem, "", "-", NoPage, NoKey},
#include "ui/model/softkeys/SoftKeyCatalogue.def"
}};

inline constexpr std::array<TKeyRemoval, 4> KeyRemovals{{
#define KVZ_REMOVAL(page, when, count) {PageId::page, TRemovalWhen::when, count},
#include "ui/model/softkeys/SoftKeyCatalogue.def"
}};

constexpr int Index(PageId p) { return static_cast<int>(p); }
constexpr int Index(KeyId k) { return static_cast<int>(k); }
constexpr int Index(MenuItemId m) { return static_cast<int>(m); }
constexpr int Index(MenuTopId t) { return static_cast<int>(t); }

constexpr const TSoftPageInfo& PageInfo(PageId p) { return SoftPageTable[static_cast<std::size_t>(p)]; }
constexpr const TSoftKeyInfo& KeyInfo(KeyId k) { return SoftKeyTable[static_cast<std::size_t>(k)]; }

// The keys of a page sit together in the table in screen order: [first, first + count).
struct TKeyRange {
  int First = 0;
  int Count = 0;
};

namespace softkeys_detail {
constexpr std::array<TKeyRange, PageCount> MakeKeyRanges() {
  std::array<TKeyRange, PageCount> r{};
  for (int k = KeyCount - 1; k >= 0; --k) {
    auto& range = r[static_cast<std::size_t>(SoftKeyTable[static_cast<std::size_t>(k)].Page)];
    range.First = k;
    ++range.Count;
  }
  return r;
}
}  // namespace softkeys_detail

inline constexpr std::array<TKeyRange, PageCount> PageKeyRanges = softkeys_detail::MakeKeyRanges();

constexpr TKeyRange KeysOf(PageId p) { return PageKeyRanges[static_cast<std::size_t>(p)]; }

// Whether a removal applies in a service mode.
constexpr bool RemovalApplies(TRemovalWhen when, TServiceMode mode) {
  switch (when) {
    case TRemovalWhen::NoService:
      return mode == TServiceMode::None;
    case TRemovalWhen::ReducedService:
      return mode == TServiceMode::Reduced;
    case TRemovalWhen::Always:
      return true;
  }
  return false;
}

// The service mode from the program's two flags; the full one wins should both be set.
constexpr TServiceMode ServiceModeOf(bool serviceMode, bool reducedServiceMode) {
  if (serviceMode) return TServiceMode::Full;
  if (reducedServiceMode) return TServiceMode::Reduced;
  return TServiceMode::None;
}
