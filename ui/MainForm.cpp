#include "ui/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWindow>

#include "controls/AlignLayout.h"
#include "controls/Border.h"
#include "controls/Inplaced.h"
#include "controls/KvzButton.h"
#include "controls/QPainterCanvas.h"
#include "controls/QtFontInstaller.h"
#include "controls/TranslateComponent.h"
#include "display/MarkerTable.h"
#include "display/ScreenCursors.h"
#include "ui/LimitEdit.h"
#include "ui/LossCompenEdit.h"
#include "ui/SegmEdit.h"
#include "traces/Channel.h"
#include "ui/CellarPanel.h"
#include "ui/KeyBinder.h"
#include "ui/ShortcutFilter.h"
#include "ui/MenuBar.h"
#include "ui/SoftKeyTree.h"
#include "ui/model/keys/KeyRegistry.h"

namespace {

// The names of the panels and their labels, in the order of TStatusPanel.
struct TPanelNames {
  const char* Panel;
  const char* Label;
  bool Right;
};
constexpr TPanelNames PanelNames[StatusPanelCount] = {
    {"pnDateTime", "lbDateTime", false},
    {"pnFactCal", "lbFactCal", false},
    {"pnFOMAdjProgress", "lbAFCProgress", false},
    {"pnCalProgress", "lbCalProgress", false},
    {"pnPowerModuleError", "lbPowerModuleError", false},
    {"pnPowerSensor", "lbPowerSensor", false},
    {"plTemperature", "lbTemperature", true},
    {"plSerialN", "lbSerialN", true},
    {"plReady", "lbReady", true},
    {"pnScannerStatus", "lbScannerStatus", true},
    {"pnExtRef", "lbExtRef", true},
    {"pnRFOff", "lbRFOff", true},
    {"pnUpdateOff", "lbUpldateOff", true},
    {"pnEditCancelled", "lbEditCancelled", false},
};

// Space around a status label inside its panel's frame.
constexpr int LabelMargin = 3;

void Fill(QWidget* widget, TColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QWidget* MakePanel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  return panel;
}

AlignLayout* LayoutOf(QWidget* widget) { return dynamic_cast<AlignLayout*>(widget->layout()); }

void Place(QWidget* widget) {
  if (AlignLayout* layout = LayoutOf(widget)) layout->setGeometry(widget->rect());
}

// The graph area tells the model of its resizes; while the model places the channel
// windows for one, `following` is set.
class TGraphArea : public QWidget {
 public:
  TGraphArea(QWidget* parent, TMain& main, bool& following) : QWidget(parent), Main(main), Following(following) {
    setObjectName("plGraphArea");
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const QScopedValueRollback<bool> following(Following, true);
    Main.GraphAreaResized();
  }

 private:
  TMain& Main;
  bool& Following;
};

}  // namespace

TMainForm::TMainForm(TMain& main) : Model(main) {
  setObjectName("Main");
  setFont(ProgramFont());
  Fill(this, TMain::FormColor);
  auto* layout = new AlignLayout(this);

  SoftKeyBar = MakePanel(this, "SoftKeyBar");
  Fill(SoftKeyBar, TMain::SoftKeyBarColor);
  SoftKeyBar->resize(TMain::SoftKeyPanelWidth(11) + 1, TMain::ClientHeight);
  layout->AddWidget(SoftKeyBar, TAlign::alRight);
  BuildSoftKeyBar();

  pnLeftFrame = MakePanel(this, "pnLeftFrame");
  layout->AddWidget(pnLeftFrame, TAlign::alClient);
  auto* left = new AlignLayout(pnLeftFrame);
  tbMainMenu = MakePanel(pnLeftFrame, "tbMainMenu");
  tbMainMenu->resize(TMain::ClientWidth, 19);
  tbMainMenu->hide();
  MenuBar = new TMainMenuBar(tbMainMenu, *Tree, [this] { Model.FocusSoftKeys(); });
  left->AddWidget(tbMainMenu, TAlign::alTop);
  BuildStatusBar();
  left->AddWidget(plStatus, TAlign::alBottom);
  pnPrintArea = MakePanel(pnLeftFrame, "pnPrintArea");
  left->AddWidget(pnPrintArea, TAlign::alClient);

  auto* print = new AlignLayout(pnPrintArea);
  Cellar = MakePanel(pnPrintArea, "Cellar");
  Cellar->resize(TMain::ClientWidth, TMain::CellarHeight);
  Cellar->hide();
  print->AddWidget(Cellar, TAlign::alBottom);
  CellarSplitter = MakePanel(pnPrintArea, "CellarSplitter");
  CellarSplitter->resize(TMain::ClientWidth, 2);
  CellarSplitter->hide();
  print->AddWidget(CellarSplitter, TAlign::alBottom);
  plGraphArea = new TGraphArea(pnPrintArea, Model, ViewsFollowGraphArea);
  Fill(plGraphArea, TMain::GraphAreaColor);
  print->AddWidget(plGraphArea, TAlign::alClient);

  // The table editors and the marker table all fill the Cellar; at most one is shown.
  auto* cellar = new AlignLayout(Cellar);
  auto fillCellar = [&](TBottomPanelFrame* editor, const char* name) {
    editor->setObjectName(name);
    editor->SetShown(false);
    cellar->AddWidget(editor, TAlign::alClient);
    // The keys walk on from the page that shows the table.
    editor->OnLeaveGrid = [this] {
      if (QWidget* title = TitleOfShownPage()) title->setFocus(Qt::OtherFocusReason);
    };
  };
  auto* segments = new TSegmEdit(Cellar);
  fillCellar(segments, "SegmEdit1");
  auto* limits = new TLimitEdit(Cellar);
  fillCellar(limits, "LimitEdit1");
  auto* ripple = new TRippleLimitEdit(Cellar);
  fillCellar(ripple, "RippleLimitEdit1");
  auto* losses = new TLossCompenEdit(Cellar);
  fillCellar(losses, "LossCompenEdit1");
  Model.SegmEdit1 = segments;
  Model.LimitEdit1 = limits;
  Model.RippleLimitEdit1 = ripple;
  Model.LossCompenEdit1 = losses;
  MarkerTable = new TMarkerTable(Cellar);
  MarkerTable->setObjectName("MarkerTable");
  // Shown only while the marker properties ask for it, which they do not at start.
  MarkerTable->hide();
  cellar->AddWidget(MarkerTable, TAlign::alClient);
  CellarPanel = std::make_unique<TCellarPanel>(Cellar, CellarSplitter, MarkerTable,
                                               [this](const std::function<void()>& change) { RelayoutForProgram(change); });
  Model.Cellar = CellarPanel.get();

  resize(TMain::ClientWidth, TMain::ClientHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
  Relayout();
  // A recall or a preset replaces the tables; a cell edit open on them never reaches the
  // new rows (even rows that came back the same).
  Tree->OnProgramTakesOver = [this] { CancelEditsInside(Cellar); };
  Tree->OnEditMeaning = [this](KeyId key) { return Model.SoftKeyEditMeaning(key); };
  // An edit the program cancels in this window is told in its status line.
  SetEditCancelNotice([this](const QWidget* window, TEditCancelNotice notice) {
    if (window == this) Model.ShowEditCancelNotice(notice);
  });
  Model.SetFrame(this);
  Binder = std::make_unique<TKeyBinder>(
      Model, *Tree, ServiceModeOf(TAppContext::Instance().FullServiceMode, Model.ReducedServiceMode), MakeKeyBindings());
  Shortcuts = std::make_unique<TShortcutFilter>(*this, Model, *Tree);
  qApp->installEventFilter(Shortcuts.get());
  SeeKeysFirst();
}

TMainForm::~TMainForm() {
  SetEditCancelNotice(nullptr);
  qApp->removeEventFilter(Shortcuts.get());
  qApp->removeEventFilter(this);
  Model.FormDestroy();
  Model.SetFrame(nullptr);
  Model.Cellar = nullptr;
}

void TMainForm::BuildSoftKeyBar() {
  auto* layout = new AlignLayout(SoftKeyBar);
  ControlPanelBevel = MakePanel(SoftKeyBar, "ControlPanelBevel");
  ControlPanelBevel->resize(1, TMain::ClientHeight);
  Fill(ControlPanelBevel, RGBColor(128, 128, 128));
  layout->AddWidget(ControlPanelBevel, TAlign::alLeft);
  Tree = std::make_unique<TSoftKeyTree>(SoftKeyBar, layout, 11);
  bbMain = Tree->Page(PageId::bbMain);
}

void TMainForm::BuildStatusBar() {
  plStatus = new TBorder(pnLeftFrame);
  plStatus->setObjectName("plStatus");
  plStatus->SetColor(TMain::GraphAreaColor);
  plStatus->SetBorderWidthNew(2);
  plStatus->resize(TMain::ClientWidth, StatusFontSize + 8);
  for (int i = 0; i < StatusPanelCount; ++i) {
    const TStatusPanel which = static_cast<TStatusPanel>(i);
    auto* panel = new TBorder(plStatus);
    panel->setObjectName(QString::fromLatin1(PanelNames[i].Panel));
    panel->SetColor(TMain::GraphAreaColor);
    panel->SetWarningColor(TMain::StatusWarningColor);
    panel->SetBorderDark(30);
    panel->SetBorderDirection(bdDown);
    if (which == TStatusPanel::Ready) panel->SetWarningFontColor(RGBColor(0, 0, 0));
    auto* label = new QLabel(panel);
    label->setObjectName(QString::fromLatin1(PanelNames[i].Label));
    label->setAlignment(Qt::AlignCenter);
    panel->Layout()->AddWidget(label, TAlign::alClient);
    StatusPanels[static_cast<std::size_t>(i)] = panel;
    StatusLabels[static_cast<std::size_t>(i)] = label;
  }
  // Left panels from the left edge in order; right panels from the right edge.
  for (int i = 0; i < StatusPanelCount; ++i) {
    if (!PanelNames[i].Right) plStatus->Layout()->AddWidget(StatusPanels[static_cast<std::size_t>(i)], TAlign::alLeft);
  }
  for (int i = 0; i < StatusPanelCount; ++i) {
    if (PanelNames[i].Right) plStatus->Layout()->AddWidget(StatusPanels[static_cast<std::size_t>(i)], TAlign::alRight);
  }
  for (int i = 0; i < StatusPanelCount; ++i) StatusChanged(static_cast<TStatusPanel>(i));
}

void TMainForm::SizePanel(TStatusPanel which) {
  TBorder* panel = Panel(which);
  QLabel* label = Label(which);
  QFont font = ProgramFont();
  font.setPixelSize(StatusFontSize);
  label->setFont(font);
  const int textWidth = QFontMetrics(font).horizontalAdvance(label->text());
  panel->resize(textWidth + 2 * (2 + LabelMargin), panel->height());
}

void TMainForm::Relayout() {
  Place(this);
  Place(SoftKeyBar);
  Place(pnLeftFrame);
  Place(pnPrintArea);
  Place(Cellar);
  Place(plStatus);
  for (TBorder* panel : StatusPanels) Place(panel);
}

void TMainForm::RelayoutForProgram(const std::function<void()>& change) {
  // Held over the change too: a panel shown or hidden in a layout lays its parent out at
  // once.
  const QScopedValueRollback<bool> program(ProgramLaysOut, true);
  if (change) change();
  Relayout();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (OnCloseQuery) {
    OnCloseQuery();
  } else {
    Model.FormCloseQuery();
  }
  event->accept();
}

// --- IMainFrame --------------------------------------------------------------------------------

TView* TMainForm::CreateView(int index) {
  auto* window = new TViewFrame(index, plGraphArea);
  ViewWidgets[static_cast<std::size_t>(index)] = window;
  SetViewVisible(index, false);
  return &window->Model();
}

void TMainForm::FreeViews() {
  for (TViewFrame*& window : ViewWidgets) {
    delete window;
    window = nullptr;
  }
}

TRect TMainForm::GraphAreaClient() const { return {0, 0, plGraphArea->width(), plGraphArea->height()}; }

void TMainForm::SetViewBounds(int index, const TRect& bounds) {
  if (TViewFrame* window = ViewWidgets[static_cast<std::size_t>(index)]) {
    const QRect placed(bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top);
    // Windows that follow the window's own resize were judged with it, where that resize
    // began (the operator's by the window manager ends the edits applying them); any other
    // new size is the program's layout (a split, a channel count, a maximised window, the
    // menu bar or the bottom panel that came or went).
    if (!ViewsFollowGraphArea || ProgramLaysOut) window->CancelEditsBeforeResize(placed.size());
    window->setGeometry(placed);
  }
}

void TMainForm::SetViewVisible(int index, bool visible) {
  TViewFrame* window = ViewWidgets[static_cast<std::size_t>(index)];
  if (!window) return;
  if (!visible) CancelEditsInside(window);
  // The window shows what its model says whenever its look is applied again: the model
  // learns of the placement too, or a window hidden by maximising would come back.
  window->Model().Visible = visible;
  window->setVisible(visible);
}

void TMainForm::SetCaption(const std::string& banner, const std::string& modelName) {
  setWindowTitle(QString::fromStdString(banner));
  bbMain->TopButton->SetSubCaption(modelName);
}

void TMainForm::TranslateForm() { TranslateComponent(this); }

void TMainForm::StatusChanged(TStatusPanel which) {
  const TStatusPanelState& state = Model.Panel(which);
  TBorder* panel = Panel(which);
  Label(which)->setText(QString::fromStdString(state.Text));
  panel->SetWarning(state.Warning);
  panel->setVisible(state.Visible);
  SizePanel(which);
  Place(plStatus);
  Place(panel);
}

void TMainForm::PaintStatusNow(TStatusPanel which) {
  TBorder* panel = Panel(which);
  if (panel->isVisible()) panel->repaint();
}

// A disabled widget gives the keyboard to the next one in the window's chain, which may be
// the title key of a page underneath.
void TMainForm::SetLeftFrameEnabled(bool enabled) {
  // Taken from the operator (the remote states): an edit open there would end applying as
  // the keyboard leaves its disabled editor.
  if (!enabled) CancelEditsInside(pnLeftFrame);
  pnLeftFrame->setEnabled(enabled);
  KeepKeyboardOnShownPage();
}

void TMainForm::SetWindowEnabled(bool enabled) {
  setEnabled(enabled);
  if (enabled) KeepKeyboardOnShownPage();
}

void TMainForm::ApplyDisplaySizing(int panelWidth, int softKeyFontSize, int statusFontSize) {
  // A new column width or font lays out the column and everything left of it (the menu
  // bar's font with it); a new status font only changes the channel windows' height.
  if (panelWidth != SoftKeyBar->width() || softKeyFontSize != SoftKeyFontSize) {
    CancelEditsInside(this);
  } else if (statusFontSize != StatusFontSize) {
    for (TViewFrame* window : ViewWidgets)
      if (window) window->CancelGraphEdits();
  }
  SoftKeyFontSize = softKeyFontSize;
  SoftKeyBar->resize(panelWidth, SoftKeyBar->height());
  StatusFontSize = statusFontSize;
  plStatus->resize(plStatus->width(), statusFontSize + 8);
  for (int i = 0; i < StatusPanelCount; ++i) SizePanel(static_cast<TStatusPanel>(i));
  // The menu bar takes its new height before the layout places the graph area under it.
  MenuBar->SetFontSize(softKeyFontSize);
  RelayoutForProgram();
  // The pages lay out their keys at the panel's new width.
  Tree->SetFontSize(softKeyFontSize);
}

void TMainForm::RefreshMarkerTable() {
  if (MarkerTable->isVisible()) MarkerTable->Invalidate();
}

void TMainForm::SetMenuBarVisible(bool visible) {
  if (tbMainMenu->isHidden() != visible) return;
  // The graph area gives up or takes back the bar's height; its resize places the views,
  // whose graphs' edits go first.
  RelayoutForProgram([this, visible] { tbMainMenu->setVisible(visible); });
}

void TMainForm::SetMenuBarColors(TColor color, TColor fontColor) {
  Fill(tbMainMenu, color);
  MenuBar->SetFontColor(fontColor);
}

void TMainForm::SetMarkerTableFontHeight(int pixels) { MarkerTable->SetFontHeight(pixels); }

void TMainForm::HoldFirstPaint() {
  PaintHeld = true;
  setUpdatesEnabled(false);
  // Disabled updates do not keep an expose from filling the window's and its panels'
  // backgrounds: the window's exposes wait too.
  qApp->installEventFilter(this);
}

void TMainForm::ReleaseFirstPaint() {
  if (!PaintHeld) return;
  PaintHeld = false;
  qApp->removeEventFilter(this);
  setUpdatesEnabled(true);
  QWindow* window = windowHandle();
  if (ExposeHeld && window && window->isExposed()) {
    QExposeEvent expose(QRect(QPoint(), window->size()));
    QCoreApplication::sendEvent(window, &expose);
  }
  ExposeHeld = false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (PaintHeld && event->type() == QEvent::Expose && watched == windowHandle()) {
    ExposeHeld = true;
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TMainForm::ShowRootPage() {
  bbMain->SetTopmost(true);
  bbMain->TopButton->setFocus();
}

QWidget* TMainForm::TitleOfShownPage() const { return bbMain->TitleOfShownPage(); }

void TMainForm::FocusSoftKeys() {
  // The page on screen by the tree, not by what lies under a point: another window may
  // cover the column.
  QWidget* title = TitleOfShownPage();
  (title ? title : bbMain->TopButton)->setFocus();
}

bool TMainForm::MayKeepKeyboard(const QWidget* holder) const {
  if (!holder || !holder->isVisible() || !holder->isEnabled()) return false;
  if (pnLeftFrame->isAncestorOf(holder)) return true;
  const QWidget* title = TitleOfShownPage();
  const bool editor = dynamic_cast<const TInplacedEdit*>(holder) || dynamic_cast<const TInplacedListBox*>(holder);
  return editor && title && holder->parentWidget() == title->parentWidget();
}

void TMainForm::KeepKeyboardOnShownPage() {
  QWidget* title = TitleOfShownPage();
  if (!title) return;
  QWidget* holder = focusWidget();
  if (holder == title || MayKeepKeyboard(holder)) return;
  title->setFocus(Qt::OtherFocusReason);
}

void TMainForm::CancelSoftKeyEdits() { CancelEditsInside(SoftKeyBar); }

void TMainForm::PanelGivenBack() { EndHoldAfterCancel(); }

void TMainForm::EndEditsWhoseMeaningMoved() { ::EndEditsWhoseMeaningMoved(); }

bool TMainForm::OperatorWriting() const { return TInplacedEdit::OperatorWriting(); }

void TMainForm::KeyboardAfterBox() {
  QWidget* title = TitleOfShownPage();
  const QWidget* back = focusWidget();
  if (!title || back == title) return;
  // A key of the column that is not on the page on screen lies underneath it: hidden from
  // the operator as much as a widget that is not shown.
  const auto* page = back ? dynamic_cast<const TKvzButtonBar*>(back->parentWidget()) : nullptr;
  const bool underneath = page && page != title->parentWidget();
  if (back && back->isVisible() && back->isEnabled() && !underneath) return;
  title->setFocus(Qt::OtherFocusReason);
}

int TMainForm::ScreenWidth() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 0;
}

void TMainForm::LoadCustomCursors() { ::LoadCustomCursors(); }

void TMainForm::MovePointerToCorner() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QCursor::setPos(screen->geometry().width(), screen->geometry().height());
  }
}

ISoftKeys* TMainForm::Keys() { return Tree.get(); }

bool TMainForm::PressSoftKeyAt(int position) {
  const PageId front = Tree->TopmostPage();
  if (front == NoPage) return false;
  TKvzButtonBar* page = Tree->Page(front);
  if (position == 0) {
    page->TopButton->Click();
    return true;
  }
  TKvzSpeedButton* key = page->GetButtonAtPos(position);
  if (!key) return false;
  key->Execute();
  return true;
}

void TMainForm::RemoveLastButton(PageId page) { Tree->RemoveLastButton(page); }
