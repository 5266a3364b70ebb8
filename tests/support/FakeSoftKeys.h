/*
 * Keeps keys, pages and menu items as plain records in arrays indexed by the numeric value of
 * their ids; setters write them and getters read them back. The constructor fills them from the
 * static tables and asks the lookup which keys the service mode removes. Navigation only moves the
 * topmost page, following title links that can be changed at run time. Clicks and executions are
 * appended to lists and set nothing else in motion, so a test can inspect them afterwards.
 */
#pragma once
// Soft keys without widgets for the model's tests: the catalogue's initial state, the
// removals of a service mode, a topmost page and a record of the clicks and executions.

#include <array>
#include <string>
#include <vector>

#include "ui/model/softkeys/SoftKeyLookup.h"
#include "ui/model/softkeys/SoftKeys.h"

class TFakeSoftKeys : public ISoftKeys {
 public:
  struct KeyState {
    std::string Caption, SubCaption, ShortSubCaption;
    bool Checked = false, Enabled = true, Selected = false, Visible = true, BigValue = false;
    int Tag = 0;
    PageId Link = NoPage;
  };
  struct PageState {
    std::string Caption, SubCaption;
  };

  explicit TFakeSoftKeys(TServiceMode mode = TServiceMode::Full) : Lookup(mode) {
    for (int k = 0; k < KeyCount; ++k) {
      // The key's number is its row in the table, so the table's order must match the ids.
      const auto& info = SoftKeyTable[static_cast<std::size_t>(k)];
      auto& key = Keys[static_cast<std::size_t>(k)];
      key.Caption = std::string(info.Caption);
      key.Checked = info.Checked;
      // The table states the opposite sense, hence the negation.
      key.Enabled = !info.Disabled;
      key.Tag = info.Tag;
      key.Link = info.Link;
      // A removed key keeps its record and merely starts invisible; SetVisible can still show it.
      key.Visible = !Lookup.IsRemoved(static_cast<KeyId>(k));
    }
    for (int p = 0; p < PageCount; ++p) {
      Pages[static_cast<std::size_t>(p)].Caption = std::string(SoftPageTable[static_cast<std::size_t>(p)].Title);
    }
  }

  // The id becomes an index unchecked, so it must lie between 0 and KeyCount - 1.
  KeyState& State(KeyId key) { return Keys[static_cast<std::size_t>(key)]; }
  const KeyState& State(KeyId key) const { return Keys[static_cast<std::size_t>(key)]; }

  std::string Caption(KeyId key) const override { return State(key).Caption; }
  void SetCaption(KeyId key, const std::string& v) override { State(key).Caption = v; }
  std::string SubCaption(KeyId key) const override { return State(key).SubCaption; }
  void SetSubCaption(KeyId key, const std::string& v) override { State(key).SubCaption = v; }
  std::string ShortSubCaption(KeyId key) const override { return State(key).ShortSubCaption; }
  void SetShortSubCaption(KeyId key, const std::string& v) override { State(key).ShortSubCaption = v; }
  bool Checked(KeyId key) const override { return State(key).Checked; }
  void SetChecked(KeyId key, bool v) override { State(key).Checked = v; }
  bool Enabled(KeyId key) const override { return State(key).Enabled; }
  void SetEnabled(KeyId key, bool v) override { State(key).Enabled = v; }
  bool Selected(KeyId key) const override { return State(key).Selected; }
  void SetSelected(KeyId key, bool v) override { State(key).Selected = v; }
  bool Visible(KeyId key) const override { return State(key).Visible; }
  void SetVisible(KeyId key, bool v) override { State(key).Visible = v; }
  int Tag(KeyId key) const override { return State(key).Tag; }
  void SetTag(KeyId key, int v) override { State(key).Tag = v; }
  PageId Link(KeyId key) const override { return State(key).Link; }
  void SetLink(KeyId key, PageId v) override { State(key).Link = v; }
  bool BigValue(KeyId key) const override { return State(key).BigValue; }
  void SetBigValue(KeyId key, bool v) override {
    // Ignored for keys of any other kind, whose flag therefore stays false.
    if (KeyInfo(key).Kind == TSoftKeyKind::Value) State(key).BigValue = v;
  }
  void Execute(KeyId key) override { Executed.push_back(key); }
  // Recorded even for a disabled or invisible key, and not followed by an entry in Executed.
  void Click(KeyId key) override { Clicked.push_back(key); }

  std::string PageCaption(PageId page) const override { return Pages[static_cast<std::size_t>(page)].Caption; }
  void SetPageCaption(PageId page, const std::string& v) override { Pages[static_cast<std::size_t>(page)].Caption = v; }
  std::string PageSubCaption(PageId page) const override { return Pages[static_cast<std::size_t>(page)].SubCaption; }
  void SetPageSubCaption(PageId page, const std::string& v) override {
    Pages[static_cast<std::size_t>(page)].SubCaption = v;
  }
  void SetTopmost(PageId page, bool v) override {
    // Passing false changes nothing: a page stays topmost until another one takes its place.
    if (v) Topmost = page;
  }
  void Return(PageId page) override {
    // Uses the current link, so SetTitleLink alters where this leads. A page without a parent
    // leaves the topmost page as it is.
    if (TitleLink(page) != NoPage) Topmost = TitleLink(page);
  }
  void GoHome(PageId) override { Topmost = PageId::bbMain; }
  int GetButtonCount(PageId page) const override { return Lookup.KeyCountOf(page); }
  KeyId GetButton(PageId page, int index) const override { return Lookup.KeyAt(page, index); }
  KeyId GetButtonByTag(PageId page, int tag) const override {
    // Searches from the last key down, so of two keys with the same tag the one with the higher
    // index wins. It compares current tags, including those changed by SetTag; an empty page
    // starts at -1 and gives NoKey.
    for (int n = GetButtonCount(page) - 1; n >= 0; --n) {
      const KeyId key = GetButton(page, n);
      if (Tag(key) == tag) return key;
    }
    return NoKey;
  }
  PageId TopmostPage() const override { return Topmost; }
  PageId TitleLink(PageId page) const override { return TitleLinks[static_cast<std::size_t>(page)]; }
  void SetTitleLink(PageId page, PageId parent) override { TitleLinks[static_cast<std::size_t>(page)] = parent; }

  bool MenuItemEnabled(MenuItemId item) const override { return Items[static_cast<std::size_t>(item)].first; }
  void SetMenuItemEnabled(MenuItemId item, bool v) override { Items[static_cast<std::size_t>(item)].first = v; }
  bool MenuItemChecked(MenuItemId item) const override { return Items[static_cast<std::size_t>(item)].second; }
  void SetMenuItemChecked(MenuItemId item, bool v) override { Items[static_cast<std::size_t>(item)].second = v; }

  TSoftKeyLookup Lookup;
  std::array<KeyState, KeyCount> Keys{};
  std::array<PageState, PageCount> Pages{};
  // Each pair holds enabled, then checked. The lambda is needed because plain {} would start every
  // item disabled.
  std::array<std::pair<bool, bool>, MenuItemCount> Items = [] {
    std::array<std::pair<bool, bool>, MenuItemCount> a{};
    a.fill({true, false});
    return a;
  }();
  PageId Topmost = PageId::bbMain;
  std::vector<KeyId> Executed, Clicked;
  // A copy of the table's parents, so relinking a page affects this object alone.
  std::array<PageId, PageCount> TitleLinks = [] {
    std::array<PageId, PageCount> links{};
    for (int p = 0; p < PageCount; ++p) links[static_cast<std::size_t>(p)] = SoftPageTable[static_cast<std::size_t>(p)].Parent;
    return links;
  }();
};
