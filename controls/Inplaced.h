#pragma once
// The small editors that open over a value, take the operator's entry and end themselves:
// TInplacedEdit, a one-line editor for numbers (engineering-prefix keys, stepping, a spin
// button) or for text, and TInplacedListBox, a drop-down choice list. Their creator gives
// place, colours and closures and forgets them; one that keeps a pointer learns of the
// end through OnEnd, which comes synchronously while the editor is still whole.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <functional>
#include <string>

#include "controls/LbButtons.h"
#include "controls/model/EditMeaning.h"
#include "controls/model/HoldAfterCancel.h"
#include "controls/model/Inplaced.h"
#include "platform/base/EventLoop.h"


using TOnGetValue = std::function<double()>;
using TOnSetValue = std::function<void(double Value)>;
using TOnIncrement = std::function<void(double& Value, int Rate)>;
using TOnSetText = std::function<void(const std::string& Value)>;
using TOnSelect = std::function<void(int Index)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;

class TInplacedEdit : public QLineEdit {
 public:
  // Text at a position (a channel title, a text soft key).
  TInplacedEdit(QWidget* Owner, int Left, int Top, int Width, int Height, TColor Color, const std::string& Text,
                const std::string& Caption, TExpDirection ExpDirection, TOnSetText OnSetText, TNotifyEvent OnEnter,
                TNotifyEvent OnExit);
  // A number at a position (footer, graph panels): a square spin button right of it when
  // stepping is given.
  TInplacedEdit(QWidget* Owner, int Left, int Top, int Width, int Height, TColor Color, const std::string& Caption,
                TExpDirection ExpDirection, bool UseSufficses, bool DelayedIncrement, TOnGetValue OnGetValue,
                TOnSetValue OnSetValue, TOnIncrement OnIncrement, bool BigValue);
  // A number over a soft key: white, sunken, an 11-pixel spin button inside the place.
  TInplacedEdit(QWidget* Owner, int Left, int Top, int Width, int Height, bool UseSufficses, bool DelayedIncrement,
                TOnGetValue OnGetValue, TOnSetValue OnSetValue, TOnIncrement OnIncrement, bool BigValue);
  // A number in a grid cell: a 13-pixel spin button inside the rectangle.
  TInplacedEdit(QWidget* Owner, const TRect& Rect, bool UseSufficses, bool DelayedIncrement, TOnGetValue OnGetValue,
                TOnSetValue OnSetValue, TOnIncrement OnIncrement, bool BigValue);
  // Text in a rectangle (grid cells).
  TInplacedEdit(QWidget* Owner, const TRect& Rect, const std::string& Text, TOnSetText OnSetText);
  ~TInplacedEdit() override;

  TOnGetValue OnGetValue;
  TOnSetValue OnSetValue;
  TOnIncrement OnIncrement;
  TOnSetText OnSetText;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  // The editor ends: after OnExit and the commit, before it is deleted.
  std::function<void(TInplacedEdit* Editor)> OnEnd;

  bool DelayedIncrement = false;
  bool UseSufficses = true;
  bool BigValue = false;
  bool Cancelled = false;
  TExpDirection ExpDirection = edNone;

  // Ends the editing, committing when Accept.
  void Close(bool Accept);
  // The text as a finite number; false for anything else.
  bool DecodeString(double& Value) const;
  // One step of Rate through OnIncrement; applied at once unless DelayedIncrement.
  void Increment(int Rate);
  // The end of a delayed step: commits the stepped value once.
  void EndIncrement();

  // The spin button's mouse, also for tests: Y in the button.
  void SpinMouseEnter();
  void SpinMouseExit();
  void SpinMouseMove(int Y);
  void SpinMouseDown(int Y);
  void SpinMouseUp();
  void ResponseToRepeatTimer();

  TLbSpeedButton* SpinButton() const { return FSpinButton; }
  QLabel* Label() const { return FLabel; }
  int RepeatCount() const { return FRepeatCount; }
  int Direction() const { return FDirection; }
  bool Pressed() const { return FPressed; }
  bool MouseOver() const { return FMouseOver; }
  bool Ended() const { return FEnded; }
  // The operator typed into it: it took a key.
  bool Typed() const { return FTyped; }
  QWidget* PrevFocus() const { return FPrevFocus; }

  // Records what the number means now (`now()`); EndEditsWhoseMeaningMoved ends the
  // editor, cancelled, once `now()` gives another record. The editor's own writes are the
  // operator's: what they change is recorded anew.
  void BindMeaning(std::function<TEditMeaning()> now);
  bool MeaningMoved() const { return FMeaningNow && FMeaningNow() != FMeaning; }

  // True while an editor writes the operator's value or step through its closures: what
  // changes meanwhile (a key that edits the active trace's number, say) is the operator's
  // doing, which a watch of the edits' targets leaves alone.
  static bool OperatorWriting() { return Writing > 0; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CommonCreate(QWidget* Owner, int Left, int Top, int Width, int Height, TColor Color, const std::string& Caption,
                    TExpDirection Direction);
  void DigitCreate(bool UseSufficses, bool DelayedIncrement, TOnGetValue OnGetValue, TOnSetValue OnSetValue,
                   TOnIncrement OnIncrement, bool BigValue);
  void PlaceSpin(int Left, int Top, int Width, int Height);
  void Open();
  void GiveFocusBack();
  void DoExit();
  void Change();
  void ShowValue(double value);
  void SetSpinGlyph(const char* name);
  void PlaceLabel();
  void StopRepeat();

  QPointer<QWidget> FPrevFocus;
  QPointer<QWidget> FParent;
  QPointer<TLbSpeedButton> FSpinButton;
  QPointer<QLabel> FLabel;
  TTimerId FRepeatTimer = 0;
  bool FFastRepeat = false;
  int FRepeatCount = 0;
  int FDirection = 0;
  bool FPressed = false;
  bool FMouseOver = false;
  bool FEnded = false;
  bool FTyped = false;
  bool FSunken = false;  // over a soft key: a lowered edge one pixel inside
  std::function<TEditMeaning()> FMeaningNow;
  TEditMeaning FMeaning;
  void RecordMeaning();
  static inline int Writing = 0;
  friend class TOperatorWrite;
};

class TInplacedListBox : public QListWidget {
 public:
  TInplacedListBox(QWidget* Owner, int Left, int Top, int Width, TColor Color, TColor FontColor, TOnSelect OnSelect);

  TOnSelect OnSelect;
  std::function<void(TInplacedListBox* List)> OnEnd;

  // Adds an item; the list grows to hold it, its text whole.
  void AddString(const std::string& Text);
  int ItemHeight() const { return FItemHeight; }
  // What an item takes beside its text: the frame and the item view's margins on both
  // sides of the text (Qt's text margin, where the class library's list box has 4 in all).
  int TextRoom() const;
  bool Ended() const { return FEnded; }
  // The operator chose with the keys: it took a key.
  bool Typed() const { return FTyped; }
  // Ends the list without a choice.
  void Close();
  // As TInplacedEdit's: what a choice means now.
  void BindMeaning(std::function<TEditMeaning()> now);
  bool MeaningMoved() const { return FMeaningNow && FMeaningNow() != FMeaning; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void GiveFocusBack();
  void DoExit();
  QPointer<QWidget> FPrevFocus;
  int FItemHeight = 0;
  bool FEnded = false;
  bool FTyped = false;
  // A left press began on the list: only its release chooses.
  bool FPressedHere = false;
  std::function<TEditMeaning()> FMeaningNow;
  TEditMeaning FMeaning;
};

// While held, a resize of an open editor's parent leaves the editor open: its parent's
// owner keeps what lies under the editor where it was (a table's scroll bar that comes or
// goes beside the cells).
class TEditsStayOverResize {
 public:
  TEditsStayOverResize() { ++Held; }
  ~TEditsStayOverResize() { --Held; }
  TEditsStayOverResize(const TEditsStayOverResize&) = delete;
  TEditsStayOverResize& operator=(const TEditsStayOverResize&) = delete;
  static bool IsHeld() { return Held > 0; }

 private:
  static inline int Held = 0;
};

// Only the operator applies an edit. The program is about to change the size of `area` for
// a reason of its own (a new frame, a re-fit, a re-layout of a column, table or channel
// window), or to hide it or take it from the operator, or has replaced what its editors
// act on: every editor and list open inside it is cancelled, never applied as the end of
// an edit by its parent's resize would apply it; those elsewhere stay open. Every size
// change the program makes calls it first; a resize the operator makes (the window
// manager's) does not, and its editors end applying.
//
// The operator, who did not see the cancel coming, may have been typing on: when the
// operator was typing into an editor that held the keyboard of the active window, every
// key pressed in that window (digits, Return, Escape, arrows, a soft key's shortcut) no
// later than a moment (THoldAfterCancel::HoldMs, by the key's own time stamp) after the
// screen showed the cancel (the window's first repaint once the loop came round) is taken
// for that editor and does nothing, and so are the repeats of a key held down through the
// cancel or pressed within that moment, until it is really let go (by its scan code: a
// release and a press with one stamp are a repeat, whatever the toolkit's flag says; a
// fresh press or the keyboard leaving the program ends it). A key pressed later acts as
// always and ends the wait; a
// press of the mouse or a turn of its wheel, or the program's return of the panel
// (EndHoldAfterCancel), ends it for every key pressed after it. The cancel of an editor
// that held its window's keyboard is told through SetEditCancelNotice, and so is a key
// held for it; the operator's next step that acts takes the notice away.
void CancelEditsInside(QWidget* area);

// The program changed the model: every open editor and list whose number or choice means
// something else now than when it opened (BindMeaning) is cancelled as CancelEditsInside
// cancels, with its notice and its hold of the keys on their way. Nothing while an editor
// writes the operator's own value (TInplacedEdit::OperatorWriting).
void EndEditsWhoseMeaningMoved();

// Whether a key pressed now in `window` would be taken for an editor the program
// cancelled (above).
bool ConfirmKeyTakenAfterCancel(const QWidget* window);

// The program gives the panel back to the operator (a client's return to local): keys
// pressed from now on are held no longer; those pressed before are judged as before.
void EndHoldAfterCancel();

// The keys' hold sees input before the application's other filters (a window's
// shortcuts): called after those are installed.
void SeeKeysFirst();

// How the operator learns of an edit the program cancelled in `window`: `notice` says
// what to show, None when it can go. Installed by the main window; one handler.
void SetEditCancelNotice(std::function<void(const QWidget* window, TEditCancelNotice notice)> handler);
