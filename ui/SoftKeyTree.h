#pragma once
// The soft-key pages of the main window built from the catalogue: one TKvzButtonBar per
// page on the soft-key panel, each filling it, with its keys in screen order. Handlers
// and synchronisers reach them by id through ISoftKeys; the pages' and keys' closures
// stay empty until the binder fills them.

#include <array>
#include <functional>
#include <unordered_map>

#include "controls/model/EditMeaning.h"
#include "ui/model/softkeys/SoftKeys.h"

class AlignLayout;
class QWidget;
class TKvzButtonBar;
class TKvzSpeedButton;

class TSoftKeyTree : public ISoftKeys {
 public:
  // Builds every page on `bar` (added to its layout to fill it) at `fontSize`, none
  // topmost.
  TSoftKeyTree(QWidget* bar, AlignLayout* layout, int fontSize);

  TKvzButtonBar* Page(PageId page) const { return Pages[static_cast<std::size_t>(page)]; }
  TKvzSpeedButton* Key(KeyId key) const { return Keys[static_cast<std::size_t>(key)]; }
  KeyId IdOf(const TKvzSpeedButton* key) const;

  // The font height of every page, title key and key.
  void SetFontSize(int size);
  // Hides and drops the last key of the page for the rest of the run.
  void RemoveLastButton(PageId page);

  // ISoftKeys.
  std::string Caption(KeyId key) const override;
  void SetCaption(KeyId key, const std::string& value) override;
  std::string SubCaption(KeyId key) const override;
  void SetSubCaption(KeyId key, const std::string& value) override;
  std::string ShortSubCaption(KeyId key) const override;
  void SetShortSubCaption(KeyId key, const std::string& value) override;
  bool Checked(KeyId key) const override;
  void SetChecked(KeyId key, bool value) override;
  bool Enabled(KeyId key) const override;
  void SetEnabled(KeyId key, bool value) override;
  bool Selected(KeyId key) const override;
  void SetSelected(KeyId key, bool value) override;
  bool Visible(KeyId key) const override;
  void SetVisible(KeyId key, bool value) override;
  int Tag(KeyId key) const override;
  void SetTag(KeyId key, int value) override;
  PageId Link(KeyId key) const override;
  void SetLink(KeyId key, PageId page) override;
  bool BigValue(KeyId key) const override;
  void SetBigValue(KeyId key, bool value) override;
  void Execute(KeyId key) override;
  void Click(KeyId key) override;
  std::string PageCaption(PageId page) const override;
  void SetPageCaption(PageId page, const std::string& value) override;
  std::string PageSubCaption(PageId page) const override;
  void SetPageSubCaption(PageId page, const std::string& value) override;
  void SetTopmost(PageId page, bool value) override;
  void Return(PageId page) override;
  void GoHome(PageId page) override;
  int GetButtonCount(PageId page) const override;
  KeyId GetButton(PageId page, int index) const override;
  KeyId GetButtonByTag(PageId page, int tag) const override;
  PageId TopmostPage() const override;
  bool MenuItemEnabled(MenuItemId item) const override;
  void SetMenuItemEnabled(MenuItemId item, bool value) override;
  bool MenuItemChecked(MenuItemId item) const override;
  void SetMenuItemChecked(MenuItemId item, bool value) override;
  PageId TitleLink(PageId page) const override;
  void SetTitleLink(PageId page, PageId parent) override;
  void ProgramChangesPages(int delta) override;
  KeyId EditedKey() const override;

  // Run as the program takes the first hold of ProgramChangesPages: a recall, a preset,
  // the remote state or a power-sensor run is about to replace what the operator sees.
  std::function<void()> OnProgramTakesOver;
  // What the number of a value or text key means now (TKvzCustomEdit::MeaningOfEdit).
  std::function<TEditMeaning(KeyId key)> OnEditMeaning;

 private:
  PageId IdOf(const TKvzButtonBar* page) const;

  std::array<TKvzButtonBar*, PageCount> Pages{};
  std::array<TKvzSpeedButton*, KeyCount> Keys{};
  std::unordered_map<const TKvzSpeedButton*, KeyId> KeyIds;
  std::unordered_map<const TKvzButtonBar*, PageId> PageIds;
  // The menu bar's item states, kept here until the bar shows them.
  std::array<bool, MenuItemCount> ItemEnabled{};
  std::array<bool, MenuItemCount> ItemChecked{};
  int ProgramPageChanges = 0;
};
