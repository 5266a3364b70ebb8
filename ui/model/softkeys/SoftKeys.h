#pragma once
// The one way the synchronisers and handlers touch the soft keys, the pages and the menu
// bar's items: by id, never by widget or caption. The widget tree implements it; the
// automation server reads key states through it as well.

#include <string>

#include "ui/model/softkeys/SoftKeyTable.h"

class ISoftKeys {
 public:
  virtual ~ISoftKeys() = default;

  // --- Keys.
  virtual std::string Caption(KeyId key) const = 0;
  virtual void SetCaption(KeyId key, const std::string& value) = 0;
  virtual std::string SubCaption(KeyId key) const = 0;
  virtual void SetSubCaption(KeyId key, const std::string& value) = 0;
  virtual std::string ShortSubCaption(KeyId key) const = 0;
  virtual void SetShortSubCaption(KeyId key, const std::string& value) = 0;
  virtual bool Checked(KeyId key) const = 0;
  virtual void SetChecked(KeyId key, bool value) = 0;
  virtual bool Enabled(KeyId key) const = 0;
  virtual void SetEnabled(KeyId key, bool value) = 0;
  virtual bool Selected(KeyId key) const = 0;
  virtual void SetSelected(KeyId key, bool value) = 0;
  virtual bool Visible(KeyId key) const = 0;
  virtual void SetVisible(KeyId key, bool value) = 0;
  virtual int Tag(KeyId key) const = 0;
  virtual void SetTag(KeyId key, int value) = 0;
  // NoPage when the key opens nothing; set to NoPage to clear it.
  virtual PageId Link(KeyId key) const = 0;
  virtual void SetLink(KeyId key, PageId page) = 0;
  // Of value keys only; other keys answer false and ignore the setting.
  virtual bool BigValue(KeyId key) const = 0;
  virtual void SetBigValue(KeyId key, bool value) = 0;
  // The page to the front, the key Selected and, when enabled, clicked (a value key opens
  // its editor, a second Execute commits it).
  virtual void Execute(KeyId key) = 0;
  // The key's click as the operator's press makes it.
  virtual void Click(KeyId key) = 0;
  // The value or text key whose editor is open, NoKey while none is.
  virtual KeyId EditedKey() const { return NoKey; }

  // --- Pages.
  virtual std::string PageCaption(PageId page) const = 0;
  virtual void SetPageCaption(PageId page, const std::string& value) = 0;
  virtual std::string PageSubCaption(PageId page) const = 0;
  virtual void SetPageSubCaption(PageId page, const std::string& value) = 0;
  virtual void SetTopmost(PageId page, bool value) = 0;
  virtual void Return(PageId page) = 0;
  virtual void GoHome(PageId page) = 0;
  // The keys a page holds now, the removed ones gone.
  virtual int GetButtonCount(PageId page) const = 0;
  // NoKey outside 0..count - 1.
  virtual KeyId GetButton(PageId page, int index) const = 0;
  // The last key of the page with this Tag, NoKey when none.
  virtual KeyId GetButtonByTag(PageId page, int tag) const = 0;
  virtual PageId TopmostPage() const = 0;

  // --- Menu bar items.
  virtual bool MenuItemEnabled(MenuItemId item) const = 0;
  virtual void SetMenuItemEnabled(MenuItemId item, bool value) = 0;
  virtual bool MenuItemChecked(MenuItemId item) const = 0;
  virtual void SetMenuItemChecked(MenuItemId item, bool value) = 0;

  // --- The page a page's title key goes back to: the catalogue's parent until set; NoPage
  // for none.
  virtual PageId TitleLink(PageId page) const { return PageInfo(page).Parent; }
  virtual void SetTitleLink(PageId page, PageId parent) {
    (void)page;
    (void)parent;
  }

  // --- Whose change of the page on screen: while a count above 0 is held, the program's
  // (the remote state, a recall, a preset, a power-sensor run), and an editor open on the
  // page it takes away is cancelled, never applied. Hold it through TProgramPageChange.
  // The first hold also cancels the edits of the bottom panel's table cells: the program
  // replaces the tables they would write.
  virtual void ProgramChangesPages(int delta) { (void)delta; }

  // The key at position n of the page checked; an index outside the page checks nothing.
  void CheckAtIndex(PageId page, int n) {
    const KeyId key = GetButton(page, n);
    if (key != NoKey) SetChecked(key, true);
  }
  // The last key of the page with this tag checked; a tag no key carries checks nothing.
  void CheckByTag(PageId page, int tag) {
    const KeyId key = GetButtonByTag(page, tag);
    if (key != NoKey) SetChecked(key, true);
  }
};

// Holds ISoftKeys::ProgramChangesPages for its scope.
class TProgramPageChange {
 public:
  explicit TProgramPageChange(ISoftKeys* keys) : Keys(keys) {
    if (Keys) Keys->ProgramChangesPages(+1);
  }
  ~TProgramPageChange() {
    if (Keys) Keys->ProgramChangesPages(-1);
  }
  TProgramPageChange(const TProgramPageChange&) = delete;
  TProgramPageChange& operator=(const TProgramPageChange&) = delete;

 private:
  ISoftKeys* Keys;
};
