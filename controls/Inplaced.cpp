#include "controls/Inplaced.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <optional>
#include <utility>

#include "controls/LbButtons.h"
#include "controls/QPainterCanvas.h"
#include "controls/model/HoldAfterCancel.h"
#include "core/FloatText.h"
#include "platform/base/Clock.h"

namespace {

constexpr int MaxNumberLength = 15;
constexpr TColor SpinFace = 0xC8D4D8;
constexpr TColor SpinLight = 0xF4FEFF;
constexpr TColor SpinShadow = 0x787F82;
constexpr TColor SpinShadowOverKey = 0x383F32;
constexpr TColor White = 0xFFFFFF;
constexpr int KeySpinWidth = 11;
constexpr int CellSpinWidth = 13;

// Focus that leaves because the window lost activation (a message box, another program)
// or a popup opened is no end of the editing: it comes back.
bool EndsEditing(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

// The focus back to the widget that had it before the editor opened, when that widget is
// still there and can take it.
void ReturnFocus(const QWidget* editor, QWidget* previous) {
  if (previous && previous != editor && previous->isVisible() && previous->isEnabled())
    previous->setFocus(Qt::OtherFocusReason);
}

// Runs its action when the scope ends, also by an exception from a closure.
template <class F>
class TFinally {
 public:
  explicit TFinally(F f) : Action(std::move(f)) {}
  ~TFinally() { Action(); }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  F Action;
};

void SetColours(QWidget* w, TColor face, TColor text) {
  QPalette palette = w->palette();
  palette.setColor(QPalette::Base, ToQColor(face));
  palette.setColor(QPalette::Window, ToQColor(face));
  palette.setColor(QPalette::Text, ToQColor(text));
  palette.setColor(QPalette::WindowText, ToQColor(text));
  w->setPalette(palette);
}

int CharacterIndex(const QString& text, int utf16Index) {
  return static_cast<int>(text.left(utf16Index).toUcs4().size());
}

int Utf16Index(const std::u32string& text, int characters) {
  int n = 0;
  for (int i = 0; i < characters && i < static_cast<int>(text.size()); ++i) n += text[static_cast<std::size_t>(i)] > 0xFFFF ? 2 : 1;
  return n;
}

}  // namespace

// The filter that reads every key's time stamp, made at once (below).
void WatchKeyTimes();

// Marks the editor's own writes for TInplacedEdit::OperatorWriting.
class TOperatorWrite {
 public:
  TOperatorWrite() { ++TInplacedEdit::Writing; }
  ~TOperatorWrite() { --TInplacedEdit::Writing; }
  TOperatorWrite(const TOperatorWrite&) = delete;
  TOperatorWrite& operator=(const TOperatorWrite&) = delete;
};

namespace {

// The editors and lists open with a record of their meaning, for EndEditsWhoseMeaningMoved.
QList<QPointer<QWidget>>& MeaningBound() {
  static QList<QPointer<QWidget>> bound;
  return bound;
}

}  // namespace

void TInplacedEdit::BindMeaning(std::function<TEditMeaning()> now) {
  FMeaningNow = std::move(now);
  RecordMeaning();
  MeaningBound().append(this);
}

void TInplacedEdit::RecordMeaning() {
  if (FMeaningNow) FMeaning = FMeaningNow();
}

void TInplacedListBox::BindMeaning(std::function<TEditMeaning()> now) {
  FMeaningNow = std::move(now);
  if (FMeaningNow) FMeaning = FMeaningNow();
  MeaningBound().append(this);
}

// ---------------------------------------------------------------------------------------
// Creation

TInplacedEdit::TInplacedEdit(QWidget* Owner, int Left, int Top, int Width, int Height, TColor Color,
                             const std::string& Text, const std::string& Caption, TExpDirection ExpDirection,
                             TOnSetText OnSetText, TNotifyEvent OnEnter, TNotifyEvent OnExit)
    : QLineEdit(Owner) {
  CommonCreate(Owner, Left, Top, Width, Height, Color, Caption, ExpDirection);
  this->OnSetText = std::move(OnSetText);
  this->OnEnter = std::move(OnEnter);
  this->OnExit = std::move(OnExit);
  setText(QString::fromStdString(Text));
  Open();
}

TInplacedEdit::TInplacedEdit(QWidget* Owner, int Left, int Top, int Width, int Height, TColor Color,
                             const std::string& Caption, TExpDirection ExpDirection, bool UseSufficses,
                             bool DelayedIncrement, TOnGetValue OnGetValue, TOnSetValue OnSetValue,
                             TOnIncrement OnIncrement, bool BigValue)
    : QLineEdit(Owner) {
  CommonCreate(Owner, Left, Top, Width, Height, Color, Caption, ExpDirection);
  DigitCreate(UseSufficses, DelayedIncrement, std::move(OnGetValue), std::move(OnSetValue), std::move(OnIncrement),
              BigValue);
  const int h = std::max(Height, 0);
  PlaceSpin(Left + Width, Top, this->OnIncrement ? h : 0, h);
  FSpinButton->SetShadowColor(SpinShadow);
  // The start text may have grown the editor already: the spin button follows it.
  Change();
  Open();
}

TInplacedEdit::TInplacedEdit(QWidget* Owner, int Left, int Top, int Width, int Height, bool UseSufficses,
                             bool DelayedIncrement, TOnGetValue OnGetValue, TOnSetValue OnSetValue,
                             TOnIncrement OnIncrement, bool BigValue)
    : QLineEdit(Owner) {
  CommonCreate(Owner, Left, Top, Width, Height, White, {}, edNone);
  FSunken = true;
  setTextMargins(2, 2, 2, 2);
  DigitCreate(UseSufficses, DelayedIncrement, std::move(OnGetValue), std::move(OnSetValue), std::move(OnIncrement),
              BigValue);
  if (this->OnIncrement) {
    resize(std::max(Width - KeySpinWidth, 0), height());
    PlaceSpin(Left + Width - KeySpinWidth, Top + 1, KeySpinWidth, std::max(Height - 1, 0));
  } else {
    PlaceSpin(Left + Width, Top, 0, 0);
  }
  FSpinButton->SetShadowColor(SpinShadowOverKey);
  Open();
}

TInplacedEdit::TInplacedEdit(QWidget* Owner, const TRect& Rect, bool UseSufficses, bool DelayedIncrement,
                             TOnGetValue OnGetValue, TOnSetValue OnSetValue, TOnIncrement OnIncrement, bool BigValue)
    : QLineEdit(Owner) {
  const int width = Rect.Right - Rect.Left, height = Rect.Bottom - Rect.Top;
  CommonCreate(Owner, Rect.Left, Rect.Top, width, height, White, {}, edNone);
  DigitCreate(UseSufficses, DelayedIncrement, std::move(OnGetValue), std::move(OnSetValue), std::move(OnIncrement),
              BigValue);
  if (this->OnIncrement) {
    resize(std::max(width - CellSpinWidth, 0), this->height());
    PlaceSpin(Rect.Right - CellSpinWidth, Rect.Top, CellSpinWidth, std::max(height, 0));
  } else {
    PlaceSpin(Rect.Right, Rect.Top, 0, 0);
  }
  FSpinButton->SetShadowColor(SpinShadow);
  Open();
}

TInplacedEdit::TInplacedEdit(QWidget* Owner, const TRect& Rect, const std::string& Text, TOnSetText OnSetText)
    : QLineEdit(Owner) {
  CommonCreate(Owner, Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, White, {}, edNone);
  this->OnSetText = std::move(OnSetText);
  setText(QString::fromStdString(Text));
  Open();
}

void TInplacedEdit::CommonCreate(QWidget* Owner, int Left, int Top, int Width, int Height, TColor Color,
                                 const std::string& Caption, TExpDirection Direction) {
  FParent = Owner;
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setGeometry(Left, Top, std::max(Width, 0), std::max(Height, 0));
  SetColours(this, Color, InplacedFontColor(Color));
  ExpDirection = Direction;
  Cancelled = false;
  FPrevFocus = QApplication::focusWidget();
  WatchKeyTimes();
  FLabel = new QLabel(QString::fromStdString(Caption), Owner);
  PlaceLabel();
  // Our own watch of the parent's size, so editors opened one over another never hand
  // each other's handlers around.
  if (Owner) Owner->installEventFilter(this);
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

void TInplacedEdit::DigitCreate(bool useSufficses, bool delayedIncrement, TOnGetValue onGetValue,
                                TOnSetValue onSetValue, TOnIncrement onIncrement, bool bigValue) {
  setMaxLength(MaxNumberLength);
  FPressed = false;
  FMouseOver = false;
  FDirection = 0;
  OnGetValue = std::move(onGetValue);
  OnSetValue = std::move(onSetValue);
  OnIncrement = std::move(onIncrement);
  UseSufficses = useSufficses;
  DelayedIncrement = delayedIncrement;

  FSpinButton = new TLbSpeedButton(FParent);
  // A press on the arrows finds the keyboard with the editor and leaves it there: without
  // the proxy, a parent that takes the keyboard on a click (a table's grid) would take it
  // before the press arrives, and the editor would end instead of stepping.
  FSpinButton->setFocusProxy(this);
  FSpinButton->setCursor(Qt::ArrowCursor);
  FSpinButton->SetSpacing(0);
  FSpinButton->SetColor(SpinFace);
  FSpinButton->SetLightColor(SpinLight);
  SetSpinGlyph("UpDownTriangles");
  FSpinButton->SetNumGlyphs(1);
  FSpinButton->setMouseTracking(true);
  FSpinButton->OnMouseEnter = [this](QObject*) { SpinMouseEnter(); };
  FSpinButton->OnMouseExit = [this](QObject*) { SpinMouseExit(); };
  FSpinButton->OnMouseMove = [this](QObject*, Qt::MouseButton, int, int y) { SpinMouseMove(y); };
  FSpinButton->OnMouseDown = [this](QObject*, Qt::MouseButton button, int, int y) {
    if (button == Qt::LeftButton) SpinMouseDown(y);
  };
  FSpinButton->OnMouseUp = [this](QObject*, Qt::MouseButton button, int, int) {
    if (button == Qt::LeftButton) SpinMouseUp();
  };

  if (OnGetValue)
    ShowValue(OnGetValue());
  else
    clear();
  BigValue = bigValue;
}

void TInplacedEdit::PlaceSpin(int Left, int Top, int Width, int Height) {
  FSpinButton->setGeometry(Left, Top, std::max(Width, 0), std::max(Height, 0));
  FSpinButton->setVisible(Width > 0 && Height > 0);
}

void TInplacedEdit::Open() {
  show();
  if (FLabel) FLabel->show();
  if (FSpinButton && FSpinButton->width() > 0) FSpinButton->raise();
  raise();
  setFocus(Qt::OtherFocusReason);
  // The shown value is selected, so what the operator types replaces it; an arrow key,
  // Home or End places the caret instead.
  selectAll();
}

TInplacedEdit::~TInplacedEdit() {
  StopRepeat();
  if (FParent) FParent->removeEventFilter(this);
  // Without its proxy first, the button's end would take the keyboard from this editor,
  // which would then end as if the operator had left it.
  if (FSpinButton) FSpinButton->setFocusProxy(nullptr);
  delete FSpinButton.data();
  delete FLabel.data();
}

void TInplacedEdit::PlaceLabel() {
  if (!FLabel) return;
  const int width = FLabel->text().isEmpty() ? 0 : FLabel->sizeHint().width();
  const int height = FLabel->sizeHint().height();
  FLabel->setGeometry(x() - width, y() + (this->height() - height) / 2, width, height);
}

void TInplacedEdit::paintEvent(QPaintEvent* e) {
  QLineEdit::paintEvent(e);
  if (!FSunken || width() < 4 || height() < 4) return;
  // A blank pixel, then the lowered edge: shadow top and left, light bottom and right.
  QPainter painter(this);
  const int r = width() - 2, b = height() - 2;
  painter.fillRect(QRect(1, 1, r - 1, 1), QColor(128, 128, 128));
  painter.fillRect(QRect(1, 1, 1, b - 1), QColor(128, 128, 128));
  painter.fillRect(QRect(1, b, r, 1), QColor(255, 255, 255));
  painter.fillRect(QRect(r, 1, 1, b), QColor(255, 255, 255));
}

void TInplacedEdit::moveEvent(QMoveEvent* e) {
  QLineEdit::moveEvent(e);
  PlaceLabel();
}

void TInplacedEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  PlaceLabel();
}

// ---------------------------------------------------------------------------------------
// The end

void TInplacedEdit::Close(bool Accept) {
  Cancelled = !Accept;
  GiveFocusBack();
}

void TInplacedEdit::GiveFocusBack() {
  if (FEnded) return;
  ReturnFocus(this, FPrevFocus);
  // The window was not active or the old focus is gone: the editing ends all the same.
  if (!FEnded) DoExit();
}

void TInplacedEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  if (!FEnded && EndsEditing(e->reason()) && OnEnter) OnEnter(this);
}

void TInplacedEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (!FEnded && EndsEditing(e->reason())) DoExit();
}

void TInplacedEdit::DoExit() {
  if (FEnded) return;
  FEnded = true;
  StopRepeat();
  TFinally end([self = QPointer<TInplacedEdit>(this)] {
    if (!self) return;
    if (self->OnEnd) self->OnEnd(self);
    if (!self) return;
    self->hide();
    if (self->FSpinButton) self->FSpinButton->hide();
    if (self->FLabel) self->FLabel->hide();
    self->deleteLater();
  });
  QPointer<TInplacedEdit> alive(this);
  if (OnExit) OnExit(this);
  // A change nobody compared yet (it told no window) still keeps the number off a meaning
  // it was not typed for.
  if (!alive || Cancelled || MeaningMoved()) return;
  const TOperatorWrite write;
  if (OnSetText) OnSetText(text().toStdString());
  if (!alive) return;
  double value = 0;
  if (OnSetValue && DecodeString(value)) OnSetValue(value);
}

bool TInplacedEdit::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FParent && e->type() == QEvent::Resize && !FEnded && !TEditsStayOverResize::IsHeld()) {
    auto* resize = static_cast<QResizeEvent*>(e);
    if (resize->size() != resize->oldSize()) GiveFocusBack();
  }
  return QLineEdit::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------------------
// Keys and stepping

bool TInplacedEdit::DecodeString(double& Value) const {
  return ::DecodeString(text().toStdString(), BigValue, Value);
}

void TInplacedEdit::ShowValue(double value) {
  setText(QString::fromStdString(UseSufficses ? StrMult13(value) : FormatGeneral(value, 8)));
  end(false);
}

namespace {

int StepRate(int key) {
  switch (key) {
    case Qt::Key_Up: return 1;
    case Qt::Key_Down: return -1;
    case Qt::Key_PageUp: return 10;
    case Qt::Key_PageDown: return -10;
    default: return 0;
  }
}

}  // namespace

void TInplacedEdit::keyPressEvent(QKeyEvent* e) {
  if (FEnded) return;
  FTyped = true;
  const int key = e->key();
  if (OnIncrement && StepRate(key) != 0) {
    Increment(StepRate(key));
    return;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    GiveFocusBack();
    return;
  }
  if (key == Qt::Key_Escape) {
    Cancelled = true;
    GiveFocusBack();
    return;
  }
  const QString typed = e->text();
  const std::u32string characters = typed.toStdU32String();
  // Control characters (editing shortcuts) stay the edit's own; backspace is a key rule.
  const bool control = characters.size() == 1 && characters[0] < 0x20 && characters[0] != U'\b';
  if (!OnSetValue || characters.empty() || control || (e->modifiers() & Qt::ControlModifier)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  if (characters.size() != 1) return;
  const QString current = text();
  const int selection = hasSelectedText() ? selectionStart() : cursorPosition();
  const int selStart = CharacterIndex(current, selection);
  const int selLength = hasSelectedText() ? CharacterIndex(current, selection + selectedText().size()) - selStart : 0;
  const TKeyResult result =
      NumericKey(current.toStdU32String(), selStart, selLength, CharacterIndex(current, cursorPosition()),
                 characters[0], BigValue);
  switch (result.Action) {
    case TKeyAction::Pass:
      QLineEdit::keyPressEvent(e);
      return;
    case TKeyAction::Drop:
      setText(QString::fromStdU32String(result.Text));
      setCursorPosition(Utf16Index(result.Text, result.Caret));
      return;
    case TKeyAction::Commit: {
      QPointer<TInplacedEdit> alive(this);
      double value = 0;
      if (DecodeString(value) && std::isfinite(value * result.Factor)) {
        const TOperatorWrite write;
        OnSetValue(value * result.Factor);
      }
      if (!alive) return;
      Cancelled = true;
      GiveFocusBack();
      return;
    }
  }
}

void TInplacedEdit::keyReleaseEvent(QKeyEvent* e) {
  // Qt's autorepeat sends a release before each repeated press: no key-up of ours.
  if (OnIncrement && StepRate(e->key()) != 0) {
    if (!e->isAutoRepeat() && !FEnded) EndIncrement();
    return;
  }
  QLineEdit::keyReleaseEvent(e);
}

void TInplacedEdit::Increment(int Rate) {
  if (FEnded || !OnIncrement) return;
  double value = 0;
  if (!DecodeString(value)) return;
  QPointer<TInplacedEdit> alive(this);
  {
    const TOperatorWrite write;
    OnIncrement(value, Rate);
    if (!alive || !std::isfinite(value)) return;
    if (!DelayedIncrement) {
      if (OnSetValue) OnSetValue(value);
      if (!alive) return;
      if (OnGetValue) value = OnGetValue();
      if (!alive) return;
    }
  }
  RecordMeaning();
  ShowValue(value);
}

void TInplacedEdit::EndIncrement() {
  if (FEnded || !OnSetValue || !DelayedIncrement) return;
  double value = 0;
  if (!DecodeString(value)) return;
  QPointer<TInplacedEdit> alive(this);
  {
    const TOperatorWrite write;
    OnSetValue(value);
    if (!alive) return;
    if (OnGetValue) value = OnGetValue();
    if (!alive) return;
  }
  RecordMeaning();
  ShowValue(value);
}

void TInplacedEdit::Change() {
  if (ExpDirection == edNone || FEnded) return;
  const int needed = fontMetrics().horizontalAdvance(text() + QLatin1Char('0'));
  const bool spin = FSpinButton && !FSpinButton->isHidden();
  const int spinWidth = spin ? FSpinButton->width() : 0;
  const int parentWidth = FParent ? FParent->width() : width();
  const TEditorPlace place = GrowEditor({x(), width()}, needed, ExpDirection, parentWidth, spinWidth);
  setGeometry(place.Left, y(), place.Width, height());
  if (spin) FSpinButton->move(place.Left + place.Width, FSpinButton->y());
}

// ---------------------------------------------------------------------------------------
// The spin button

void TInplacedEdit::SetSpinGlyph(const char* name) {
  if (FSpinButton) FSpinButton->SetGlyph(&LbPicture(name));
}

void TInplacedEdit::SpinMouseEnter() { FMouseOver = true; }

void TInplacedEdit::SpinMouseExit() {
  FMouseOver = false;
  if (!FPressed) {
    SetSpinGlyph("UpDownTriangles");
    FDirection = 0;
  }
}

void TInplacedEdit::SpinMouseMove(int Y) {
  if (FPressed || !FSpinButton) return;
  const int direction = 2 * Y < FSpinButton->height() ? 1 : -1;
  if (direction == FDirection) return;
  FDirection = direction;
  SetSpinGlyph(direction > 0 ? "UpOnlyTriangles" : "DownOnlyTriangles");
}

void TInplacedEdit::SpinMouseDown(int Y) {
  // A press that no move came before still steps by the half it hit.
  FMouseOver = true;
  SpinMouseMove(Y);
  FPressed = true;
  QPointer<TInplacedEdit> alive(this);
  Increment(FDirection);
  if (!alive || FEnded) return;
  StopRepeat();
  FRepeatCount = 0;
  FFastRepeat = false;
  if (EventLoop) FRepeatTimer = EventLoop->startTimer(FirstRepeatMs, false, [this] { ResponseToRepeatTimer(); });
}

void TInplacedEdit::ResponseToRepeatTimer() {
  if (FEnded) return;
  const int rate = RepeatTickRate(FMouseOver, FDirection, FRepeatCount);
  QPointer<TInplacedEdit> alive(this);
  if (rate != 0) Increment(rate);
  if (!alive || FEnded || FFastRepeat || FRepeatTimer == 0) return;
  // The first tick came after the long delay; from now on the short one.
  if (EventLoop) {
    FFastRepeat = true;
    FRepeatTimer = EventLoop->startTimer(RepeatMs, true, [this] { ResponseToRepeatTimer(); });
  }
}

void TInplacedEdit::SpinMouseUp() {
  FPressed = false;
  StopRepeat();
  QPointer<TInplacedEdit> alive(this);
  EndIncrement();
  if (!alive) return;
  if (!FMouseOver) {
    SetSpinGlyph("UpDownTriangles");
    FDirection = 0;
  }
}

void TInplacedEdit::StopRepeat() {
  if (FRepeatTimer != 0 && EventLoop) EventLoop->stopTimer(FRepeatTimer);
  FRepeatTimer = 0;
}

// ---------------------------------------------------------------------------------------
// TInplacedListBox

TInplacedListBox::TInplacedListBox(QWidget* Owner, int Left, int Top, int Width, TColor Color, TColor FontColor,
                                   TOnSelect OnSelect)
    : QListWidget(Owner), OnSelect(std::move(OnSelect)) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUniformItemSizes(true);
  SetColours(this, Color, FontColor);
  FItemHeight = fontMetrics().height();
  setGeometry(Left, Top, std::max(Width, 0), 0);
  FPrevFocus = QApplication::focusWidget();
  WatchKeyTimes();
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
  // The shown value is selected, so what the operator types replaces it; an arrow key,
  // Home or End places the caret instead.
  selectAll();
}

int TInplacedListBox::TextRoom() const {
  return 2 * frameWidth() + 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
}

void TInplacedListBox::AddString(const std::string& Text) {
  const QString text = QString::fromStdString(Text);
  // The list box's own rule counts 4 beside the text; Qt's margins need more, or a short
  // word such as " Откл.  " shows elided.
  const auto advance = static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
  const int textWidth = advance + std::max(0, TextRoom() - 4);
  resize(ListWidth(width(), textWidth), ListHeight(count() + 1, FItemHeight));
  new QListWidgetItem(text, this);
  for (int row = 0; row < count(); ++row) item(row)->setSizeHint(QSize(width() - 2 * frameWidth(), FItemHeight));
}

void TInplacedListBox::keyPressEvent(QKeyEvent* e) {
  if (FEnded) return;
  FTyped = true;
  if (e->key() == Qt::Key_Escape) {
    GiveFocusBack();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    QPointer<TInplacedListBox> alive(this);
    if (OnSelect) OnSelect(currentRow());
    if (alive) GiveFocusBack();
    return;
  }
  QListWidget::keyPressEvent(e);
}

void TInplacedListBox::mousePressEvent(QMouseEvent* e) {
  QListWidget::mousePressEvent(e);
  if (e->button() == Qt::LeftButton) FPressedHere = true;
}

// A list opened by the second click of a double-click lies under the mouse: the rest of
// that double-click (its double-click event and release) reaches the list and must not
// choose for the operator and close it. The item view takes a double-click off an item
// it was not pressed on for a press of its own; that is no press here.
void TInplacedListBox::mouseDoubleClickEvent(QMouseEvent* e) {
  QListWidget::mouseDoubleClickEvent(e);
  FPressedHere = false;
}

void TInplacedListBox::mouseReleaseEvent(QMouseEvent* e) {
  QListWidget::mouseReleaseEvent(e);
  if (FEnded) return;
  const bool left = e->button() == Qt::LeftButton;
  if (left && !std::exchange(FPressedHere, false)) return;
  QPointer<TInplacedListBox> alive(this);
  if (left && OnSelect) OnSelect(currentRow());
  if (alive) GiveFocusBack();
}

void TInplacedListBox::Close() { GiveFocusBack(); }

void TInplacedListBox::GiveFocusBack() {
  if (FEnded) return;
  ReturnFocus(this, FPrevFocus);
  if (!FEnded) DoExit();
}

void TInplacedListBox::focusOutEvent(QFocusEvent* e) {
  QListWidget::focusOutEvent(e);
  if (!FEnded && EndsEditing(e->reason())) DoExit();
}

void TInplacedListBox::DoExit() {
  if (FEnded) return;
  FEnded = true;
  if (OnEnd) OnEnd(this);
  hide();
  deleteLater();
}

// ---------------------------------------------------------------------------------------
// Ends from outside

namespace {

// Holds every key on its way to an edit the program cancelled (THoldAfterCancel), in the
// window of that edit, and tells the operator of the cancel. One filter on the
// application, made with the first editor (or the notice's handler) and kept: it reads the
// time stamp of every key from then on, so that the window system's clock is known against
// the program's when a cancel comes, and it watches the loop's turns, so that it knows
// whether a key was read at once.
class TConfirmAfterCancel : public QObject {
 public:
  // Made on the application at first use, and again for an application made later.
  static TConfirmAfterCancel* Instance() {
    static QPointer<TConfirmAfterCancel> filter;
    if (!filter && qApp) {
      filter = new TConfirmAfterCancel(qApp);
      qApp->installEventFilter(filter);
      if (QAbstractEventDispatcher* loop = QAbstractEventDispatcher::instance(qApp->thread()))
        connect(loop, &QAbstractEventDispatcher::aboutToBlock, filter, &TConfirmAfterCancel::AboutToBlock);
      // The program lost the keyboard: the releases of the keys down go to another.
      connect(qApp, &QGuiApplication::focusWindowChanged, filter, [filter = filter.data()](QWindow* window) {
        if (!window) filter->Hold.Forget();
      });
    }
    return filter;
  }

  // The edit that held the keyboard of `window` was cancelled; `typing`: the operator was
  // typing into it, in the active window.
  void Cancelled(QWidget* window, bool typing) {
    EndHold();
    if (typing) {
      Window = window;
      Hold.Cancelled();
      Painted = false;
      Turned = false;
      // The operator sees the cancel once the loop has come round and the window has
      // been painted since: not inside the call that cancelled, however long it runs.
      QTimer::singleShot(0, this, [this, cancel = ++Cancels] {
        if (cancel != Cancels || Hold.ShownYet()) return;
        Turned = true;
        if (Painted || !Shows(Window)) Hold.Shown(NowMs());
      });
    }
    NoticeWindow = window;
    Notify(window, TEditCancelNotice::Cancelled);
  }
  void EndHold() {
    Hold.End();
    ++Cancels;
  }
  // The program gave the panel back: keys pressed from now act.
  void GiveBack() { Hold.EndAt(NowMs()); }
  // Whether a key pressed now in `window` would be held.
  bool Holds(const QWidget* window) const { return Window && Window == window && Hold.Holds(NowMs()); }

  std::function<void(const QWidget* window, TEditCancelNotice notice)> Notice;

 protected:
  // Input reaches the window system's window first, then the widget it is for (the widget
  // holding the keyboard, or the window itself when none does); the first sight judges,
  // and a key held there goes no further. A shortcut is asked for before the press is
  // delivered: a key held is no shortcut, and comes back as a press to be held.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (std::exchange(Blocked, false)) TurnBeganMs = NowMs();
    const QEvent::Type type = e->type();
    const bool input = watched->isWidgetType() || watched->isWindowType();
    switch (type) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(e);
        const std::int64_t pressedAt = Hold.PressedAt(key->timestamp(), NowMs(), ReadAtOnce());
        if (!input) return false;
        // The program's own key events (an Escape that closes a list, a digit handed to
        // the cell it opened) are none of the operator's keys going down or up.
        std::optional<TOperatorKey> operatorKey;
        if (e->spontaneous()) {
          const std::int64_t id = THoldAfterCancel::KeyOf(key->nativeScanCode(), key->key());
          const std::optional<std::int64_t> stamped =
              key->timestamp() != 0 ? std::optional<std::int64_t>(pressedAt) : std::nullopt;
          if (type == QEvent::KeyRelease) {
            Hold.KeyUp(id, key->isAutoRepeat(), stamped);
            return false;
          }
          operatorKey = TOperatorKey{id, Hold.IsRepeat(id, key->isAutoRepeat(), stamped)};
          if (type == QEvent::KeyPress) Hold.KeyDown(id, key->isAutoRepeat(), stamped);
        } else if (type == QEvent::KeyRelease) {
          return false;
        }
        if (!Judge(watched, operatorKey, pressedAt)) return false;
        e->accept();
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        if (input) {
          // By when it is read: the pointer's stamps are not always the keyboard's clock.
          Hold.EndAt(NowMs());
          ClearNotice();
        }
        return false;
      case QEvent::Paint:
        if (Hold.Waits() && !Hold.ShownYet() && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == Window) {
          Painted = true;
          if (Turned) Hold.Shown(NowMs());
        }
        return false;
      default:
        return false;
    }
  }

 private:
  using QObject::QObject;

  static std::int64_t NowMs() { return MonotonicClock().NowMs(); }
  // A window that will be painted: one shown, exposed and drawing.
  static bool Shows(const QWidget* window) {
    return window && window->isVisible() && window->updatesEnabled() && window->windowHandle() &&
           window->windowHandle()->isExposed();
  }

  // The loop has nothing more to do and waits: the events read next come fresh.
  void AboutToBlock() {
    if (!Blocked) WorkedMs = NowMs() - TurnBeganMs;
    Blocked = true;
  }
  // Whether the event being read waited for nothing but its delivery: the loop was idle
  // just before this turn, and this turn and the one before did next to nothing.
  bool ReadAtOnce() const {
    constexpr std::int64_t Moment = 10;
    return TurnBeganMs >= 0 && WorkedMs <= Moment && NowMs() - TurnBeganMs <= Moment;
  }

  // Whether the widget or window `receiver` lies in the window of the cancel.
  bool InWaitingWindow(const QObject* receiver) const {
    if (!Window) return false;
    if (receiver->isWidgetType()) return static_cast<const QWidget*>(receiver)->window() == Window;
    return Window->windowHandle() == receiver;
  }

  // A key of the operator's, as its press and release name it, and whether this press
  // repeats it.
  struct TOperatorKey {
    std::int64_t Id;
    bool Repeat;
  };
  // A key of the program's own is judged by its time alone.
  bool Judge(const QObject* receiver, const std::optional<TOperatorKey>& key, std::int64_t pressedAt) {
    if (InWaitingWindow(receiver) &&
        (key ? Hold.HoldsKey(key->Id, key->Repeat, pressedAt) : Hold.Holds(pressedAt))) {
      Notify(Window, TEditCancelNotice::KeyHeld);
      return true;
    }
    // The operator's next key acts as always: nothing is held any more, and the notice
    // goes.
    EndHold();
    ClearNotice();
    return false;
  }
  void ClearNotice() {
    if (const QPointer<QWidget> window = std::exchange(NoticeWindow, nullptr))
      Notify(window, TEditCancelNotice::None);
  }
  void Notify(const QWidget* window, TEditCancelNotice notice) const {
    if (Notice && window) Notice(window, notice);
  }

  THoldAfterCancel Hold;
  QPointer<QWidget> Window;
  QPointer<QWidget> NoticeWindow;
  std::uint64_t Cancels = 0;
  bool Painted = false;
  bool Turned = false;
  bool Blocked = false;
  std::int64_t TurnBeganMs = -1;
  std::int64_t WorkedMs = 0;
};

// Whether the editor is the one its window gives the keyboard: the operator types into it.
bool HoldsKeyboard(const QWidget* editor) {
  const QWidget* window = editor->window();
  return window && window->focusWidget() == editor;
}

// Whether the operator was typing into the editor: it holds its window's keyboard, it
// took a key, and its window is the active one.
template <class Editor>
bool TypedInto(const Editor& editor) {
  return editor.Typed() && editor.window() && editor.window()->isActiveWindow();
}

}  // namespace

namespace {

// Cancels the editors and lists, taken before any of them ends: an end runs closures that
// may open or free editors.
void CancelEdits(const QList<QPointer<TInplacedEdit>>& edits, const QList<QPointer<TInplacedListBox>>& lists) {
  QPointer<QWidget> lost;
  bool typing = false;
  const auto cancel = [&](auto* editor) {
    if (HoldsKeyboard(editor)) {
      lost = editor->window();
      typing = TypedInto(*editor);
    }
  };
  for (const QPointer<TInplacedEdit>& edit : edits) {
    if (!edit || edit->Ended()) continue;
    cancel(edit.data());
    edit->Close(false);
  }
  for (const QPointer<TInplacedListBox>& list : lists) {
    if (!list || list->Ended()) continue;
    cancel(list.data());
    list->Close();
  }
  if (!lost) return;
  if (TConfirmAfterCancel* filter = TConfirmAfterCancel::Instance()) filter->Cancelled(lost, typing);
}

}  // namespace

void CancelEditsInside(QWidget* area) {
  if (!area) return;
  // (The editors have no meta-object of their own, so the type is asked of each widget.)
  QList<QPointer<TInplacedEdit>> edits;
  QList<QPointer<TInplacedListBox>> lists;
  for (QWidget* widget : area->findChildren<QWidget*>()) {
    if (auto* edit = dynamic_cast<TInplacedEdit*>(widget)) edits.append(edit);
    if (auto* list = dynamic_cast<TInplacedListBox*>(widget)) lists.append(list);
  }
  CancelEdits(edits, lists);
}

void EndEditsWhoseMeaningMoved() {
  if (TInplacedEdit::OperatorWriting()) return;
  QList<QPointer<QWidget>>& bound = MeaningBound();
  bound.removeIf([](const QPointer<QWidget>& w) {
    if (!w) return true;
    if (const auto* edit = dynamic_cast<const TInplacedEdit*>(w.data())) return edit->Ended();
    if (const auto* list = dynamic_cast<const TInplacedListBox*>(w.data())) return list->Ended();
    return true;
  });
  QList<QPointer<TInplacedEdit>> edits;
  QList<QPointer<TInplacedListBox>> lists;
  for (const QPointer<QWidget>& w : bound) {
    if (auto* edit = dynamic_cast<TInplacedEdit*>(w.data()); edit && edit->MeaningMoved()) edits.append(edit);
    if (auto* list = dynamic_cast<TInplacedListBox*>(w.data()); list && list->MeaningMoved()) lists.append(list);
  }
  CancelEdits(edits, lists);
}

bool ConfirmKeyTakenAfterCancel(const QWidget* window) {
  const TConfirmAfterCancel* filter = window ? TConfirmAfterCancel::Instance() : nullptr;
  return filter && filter->Holds(window);
}

void EndHoldAfterCancel() {
  if (TConfirmAfterCancel* filter = TConfirmAfterCancel::Instance()) filter->GiveBack();
}

void SeeKeysFirst() {
  TConfirmAfterCancel* filter = TConfirmAfterCancel::Instance();
  if (!filter) return;
  // The filter installed last sees an event first.
  qApp->removeEventFilter(filter);
  qApp->installEventFilter(filter);
}

void SetEditCancelNotice(std::function<void(const QWidget* window, TEditCancelNotice notice)> handler) {
  if (TConfirmAfterCancel* filter = TConfirmAfterCancel::Instance()) filter->Notice = std::move(handler);
}

void WatchKeyTimes() { TConfirmAfterCancel::Instance(); }
