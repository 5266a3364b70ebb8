#pragma once
// The program's editor host: opens the in-place editors and choice lists that windows ask
// for without widgets (controls/model/EditRequest.h) over the widget a request names.
// One editor or list is open at a time: a new request first ends the open one, which
// commits as it would when the operator leaves it for the new one (a list closes without
// a choice).

#include <QPointer>
#include <string>

#include "controls/Inplaced.h"
#include "controls/model/EditRequest.h"

class QWidget;

// Marks `root` as the widget of the window whose requests carry `window`; requests name
// `root` itself (an empty Owner) or a descendant by its object name.
void SetEditWindow(QWidget* root, const void* window);

// The shown widget a request names, or null when the window is not marked, has no such
// descendant or is not on screen.
QWidget* FindEditOwner(const void* window, const std::string& owner);

class TInplacedEditors : public IInplacedEditors {
 public:
  void Open(const TEditRequest& request) override;
  void OpenList(const TListRequest& request) override;
  void Cancel(const void* window) override;

  // Ends the open editor (it commits) or list (no choice); nothing when none is open.
  void CloseOpen();

  // What is open now, null for none; an editor or list that has ended is no longer open.
  TInplacedEdit* Editor() const;
  TInplacedListBox* List() const;

 private:
  QPointer<TInplacedEdit> FEditor;
  QPointer<TInplacedListBox> FList;
  // The window whose request opened them, and the widget they lie on.
  const void* FWindow = nullptr;
  QPointer<QWidget> FOwner;
};
