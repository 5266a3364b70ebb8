#pragma once
// The one key writer the keys' synchronisers go through, with the small helpers every
// table row uses.

#include <initializer_list>
#include <string>

#include "ui/model/softkeys/KeyTexts.h"
#include "ui/model/softkeys/SoftKeys.h"

struct TKeyWriter {
  ISoftKeys& Keys;

  void Sub(KeyId key, const std::string& text) const { Keys.SetSubCaption(key, text); }
  void OnOff(KeyId key, bool on) const { Sub(key, keytext::OnOff(on)); }
  void Eng(KeyId key, double x, const std::string& unit) const { Sub(key, keytext::Eng(x, unit)); }
  void General(KeyId key, double x, const std::string& suffix = "") const { Sub(key, keytext::General(x) + suffix); }
  void Integer(KeyId key, double x) const { Sub(key, keytext::Integer(x)); }
  void Check(KeyId key, bool on) const { Keys.SetChecked(key, on); }
  void Enable(KeyId key, bool on) const { Keys.SetEnabled(key, on); }
  void Enable(std::initializer_list<KeyId> keys, bool on) const {
    for (KeyId key : keys) Keys.SetEnabled(key, on);
  }
  void Item(MenuItemId item, bool enabled) const { Keys.SetMenuItemEnabled(item, enabled); }
  void Items(std::initializer_list<MenuItemId> items, bool enabled) const {
    for (MenuItemId item : items) Keys.SetMenuItemEnabled(item, enabled);
  }
  // The sub-caption of one key onto another (a link key showing its page's switch).
  void Copy(KeyId to, KeyId from) const { Sub(to, Keys.SubCaption(from)); }
  void CopyToTitles(std::initializer_list<PageId> pages, KeyId from) const {
    const std::string text = Keys.SubCaption(from);
    for (PageId page : pages) Keys.SetPageSubCaption(page, text);
  }
};

// Ports outside 0..1 from a hand-edited state read as port 1.
constexpr int PortIndex(int port) { return port == 1 ? 1 : 0; }

// Whether a table's editor has one of its `count` rows selected (-1: none).
constexpr bool IsTableRow(int row, int count) { return row >= 0 && row < count; }
