#pragma once
// Soft keys that change their value in place: a value key (TKvzEditButton) opens a
// number editor and a text key (TKvzTextButton) a text editor exactly over the key's
// value line. The key only opens, tracks and closes its editor; the owner's closures go
// to the editor, which calls them.

#include <QPointer>
#include <functional>
#include <string>

#include "controls/Inplaced.h"
#include "controls/KvzButton.h"

class TKvzCustomEdit : public TKvzSpeedButton {
 public:
  explicit TKvzCustomEdit(QWidget* parent = nullptr);
  ~TKvzCustomEdit() override;

  // The open editor, or null.
  TInplacedEdit* Editor() const { return FEditor; }
  // The editor ended while the mouse button was down on the key: the click that follows
  // on release must not open it again.
  bool SwallowNextClick() const { return FSwallowClick; }

  // Opens the editor; nothing while one is open.
  virtual void BeginEdit() = 0;
  // With an editor open: closes it, committing. Otherwise the key's own click, then the
  // editor opens, unless a click is to be swallowed.
  void Click() override;
  // Without an editor: the page comes to the front and the key becomes Selected. Then,
  // when enabled, Click.
  void Execute() override;
  // The editor tells of its end.
  void Notification(TInplacedEdit* ending);

  // The sub-caption box in the key's coordinates. A key without a value line has none;
  // its editor opens where the box would stand with one.
  TRect EditBox() const;

  // What the key's number means now; its editor records it as it opens (BindMeaning).
  // Empty for a key bound to nothing more.
  std::function<TEditMeaning()> MeaningOfEdit;

 protected:
  void Adopt(TInplacedEdit* editor);

 private:
  QPointer<TInplacedEdit> FEditor;
  bool FSwallowClick = false;
};

class TKvzEditButton : public TKvzCustomEdit {
 public:
  explicit TKvzEditButton(QWidget* parent = nullptr) : TKvzCustomEdit(parent) {}

  bool DelayedIncrement = false;
  bool UseSufficses = true;
  TOnGetValue OnGetValue;
  TOnSetValue OnSetValue;
  TOnIncrement OnIncrement;
  bool BigValue = false;

  void BeginEdit() override;
};

class TKvzTextButton : public TKvzCustomEdit {
 public:
  explicit TKvzTextButton(QWidget* parent = nullptr) : TKvzCustomEdit(parent) {}

  // Receives the edited text; expected to store it and set the key's SubCaption.
  TOnSetText OnSetText;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  void BeginEdit() override;
};
