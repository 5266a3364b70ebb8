#include "ui/BottomPanelFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "controls/Inplaced.h"
#include "controls/QPainterCanvas.h"
#include "core/Lang.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"

namespace {

constexpr const char* FrameFont = "Kvezo Lucida";

void Paint(QWidget* w, TColor color) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, ToQColor(color));
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

// The key a typed character stands for, so the editor sees what the operator pressed.
int QtKeyOf(char key) {
  if (key >= '0' && key <= '9') return Qt::Key_0 + (key - '0');
  if (key == '-') return Qt::Key_Minus;
  if (key == '.') return Qt::Key_Period;
  return Qt::Key_Comma;
}

}  // namespace

TBottomPanelFrame::TBottomPanelFrame(QWidget* parent, int width, int height) : QWidget(parent) {
  resize(width, height);
  auto* layout = new AlignLayout(this, 0);
  OutterBorder = new TBorder(this);
  OutterBorder->SetBorderLight(30);
  OutterBorder->SetBorderDark(70);
  layout->AddWidget(OutterBorder, TAlign::alClient);
  Footer = new QWidget(OutterBorder);
  Footer->resize(width, 12);
  OutterBorder->Layout()->AddWidget(Footer, TAlign::alBottom);
  InnerBorder = new TBorder(OutterBorder);
  InnerBorder->SetBorderLight(30);
  InnerBorder->SetBorderDark(70);
  InnerBorder->SetBorderDirection(bdDown);
  OutterBorder->Layout()->AddWidget(InnerBorder, TAlign::alClient);
  FGrid = new TEmiStringGrid(InnerBorder);
  InnerBorder->Layout()->AddWidget(FGrid, TAlign::alClient);

  FGrid->SetDefaultRowHeight(17);
  FGrid->SetFixedRows(1);
  FGrid->SetFixedCols(1);
  // Tab walks the cells as the other moves do: the keyboard leaves the table by Escape.
  FGrid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goTabs);
  FGrid->SetCtl3D(true);
  FGrid->SetDefaultCellsAlignment(caTopCenter);
  FGrid->SetDefaultMultiLineCells(false);
  SetFontHeight(DefaultFontHeight);
  SetColor(FrameColor);

  FGrid->OnDblClick = [this](QObject*) { OpenCellEditor(); };
  FGrid->OnClick = [this](TEmiGridModel*) { GridClick(); };
  FGrid->OnMove = [this](QObject*) { GridMove(); };
  FGrid->OnKeyPress = [this](QObject*, char& key) { GridKeyPress(key); };
  FGrid->OnEnter = [this](QObject*) { SetColor(FocusedFrameColor); };
  FGrid->OnExit = [this](QObject*) { SetColor(FrameColor); };
}

// An editor still open goes without committing: its closures address this frame, which is
// on its way out.
TBottomPanelFrame::~TBottomPanelFrame() { delete FEditor.data(); }

void TBottomPanelFrame::SetColor(TColor color) {
  FColor = color;
  Paint(this, color);
  Paint(Footer, color);
  OutterBorder->SetColor(color);
  InnerBorder->SetColor(color);
  FGrid->SetColor(color);
}

std::string TBottomPanelFrame::Tr(const std::string& english) { return Translated(english); }

void TBottomPanelFrame::FocusGrid() { FGrid->setFocus(Qt::OtherFocusReason); }

bool TBottomPanelFrame::GridFocused() const { return FGrid->hasFocus(); }

void TBottomPanelFrame::SetFontHeight(int pixels) {
  FFontHeight = pixels;
  TFont font = FGrid->Font();
  font.Name = FrameFont;
  font.Height = pixels;
  FGrid->SetFont(font);
  setFont(ToQFont(font));
}

TRect TBottomPanelFrame::CurrentCellRect() const { return FGrid->CellRect(FGrid->Col(), FGrid->Row()); }

void TBottomPanelFrame::Track(QWidget* editor) { FEditor = editor; }

namespace {

// A 64-bit mixer (the finaliser of splitmix64): every input bit reaches every output bit.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

TRowPrint::TRowPrint(int row)
    : Hash(Mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(row)) + 0x9e3779b97f4a7c15ULL)) {}

TRowPrint& TRowPrint::operator<<(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  Hash = Mix(Hash ^ bits);
  return *this;
}

void TBottomPanelFrame::TableShown() {
  if (FEditor && !FEditor->isHidden() && !FWriting && !StillBound()) CancelEditsInside(FGrid);
  // A hidden frame is filled when it is shown: a change of another table, or of its own
  // while nobody sees it, costs nothing now.
  if (isHidden()) return;
  Fill();
}

void TBottomPanelFrame::Fill() {
  FillGrid();
  FFilled = Source();
  // Walked here, with the rows the fill walks anyway, so that the cell editors opened on
  // them find it made.
  TablePrint();
}

void TBottomPanelFrame::FillWhenStale() {
  if (!FFilled || *FFilled != Source()) Fill();
}

void TBottomPanelFrame::setVisible(bool visible) {
  QWidget::setVisible(visible);
  if (visible) FillWhenStale();
}

void TBottomPanelFrame::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  FillWhenStale();
}

bool TBottomPanelFrame::NeedsRefill() const { return !isHidden() && (!FFilled || *FFilled != Source()); }

std::uint64_t TBottomPanelFrame::TablePrint() {
  const void* table = TableObject();
  const TChangeStamp stamp = TableStamp();
  if (FPrinted && FPrinted->Table == table && FPrinted->Stamp == stamp) return FPrinted->Print;
  std::uint64_t print = HeadPrint();
  const int rows = TableRows();
  for (int i = 0; i < rows; ++i) print += RowPrint(i);
  FPrinted = TPrinted{table, stamp, print};
  return print;
}

TEditMeaning TBottomPanelFrame::CellMeaning() const {
  TEditMeaning meaning;
  meaning << std::string_view(GridShape());
  if (Main) {
    if (const TChannel* channel = Main->ActiveChannel()) meaning << channel->SetUpGeneration;
  }
  return meaning;
}

void TBottomPanelFrame::Bind() { FBound = {TableObject(), TableStamp(), TablePrint(), CellMeaning()}; }

bool TBottomPanelFrame::StillBound() {
  if (FBound.Table != TableObject()) return false;
  // A number typed for one meaning (a unit, a format, a set-up) means another in the
  // next: the edit ends with it.
  if (CellMeaning() != FBound.Meaning) return false;
  const TChangeStamp now = TableStamp();
  if (now == FBound.Stamp) return true;
  if (TablePrint() != FBound.Print) return false;
  FBound.Stamp = now;
  return true;
}

void TBottomPanelFrame::WriteRow(int row, const std::function<void()>& write) {
  const std::uint64_t before = RowPrint(row);
  const int rows = TableRows();
  const bool printed = FPrinted && FPrinted->Table == TableObject() && FPrinted->Stamp == TableStamp();
  {
    const QScopedValueRollback<bool> writing(FWriting, true);
    write();
  }
  const std::uint64_t change = RowPrint(row) - before;
  FBound.Print += change;
  FBound.Stamp = TableStamp();
  // The print follows the editor's own write to a row as the binding does, without a
  // walk; a write that added a row is walked when next asked.
  if (printed && rows == TableRows()) FPrinted = TPrinted{TableObject(), FBound.Stamp, FPrinted->Print + change};
}

QWidget* TBottomPanelFrame::OpenNumberEditor(int row, std::function<bool()> alive, std::function<double()> get,
                                             std::function<void(double)> set, std::function<void(double&, int)> step,
                                             bool useSufficses, bool delayedIncrement, bool bigValue) {
  FGrid->FocusCell(FGrid->Col(), FGrid->Row(), false);  // in view before it opens
  // The table as the cell editor opens on it (its empty row already added); the editor's
  // own writes move the binding along, any other change of the table leaves it behind.
  Bind();
  auto last = std::make_shared<double>(0.0);
  auto getter = [alive, get = std::move(get), last] {
    if (alive()) *last = get();
    return *last;
  };
  auto setter = [this, row, alive, set = std::move(set)](double v) {
    if (std::isfinite(v) && alive() && StillBound()) WriteRow(row, [&] { set(v); });
  };
  auto stepper = [this, alive, step = std::move(step)](double& v, int rate) {
    if (alive() && StillBound()) step(v, rate);
  };
  auto* editor = new TInplacedEdit(FGrid->viewport(), CurrentCellRect(), useSufficses, delayedIncrement,
                                   std::move(getter), std::move(setter), std::move(stepper), bigValue);
  editor->BindMeaning([this] { return CellMeaning(); });
  editor->selectAll();
  Track(editor);
  return editor;
}

QWidget* TBottomPanelFrame::OpenChoiceList(int row, const std::vector<std::string>& items, int current,
                                           std::function<void(int)> choose) {
  FGrid->FocusCell(FGrid->Col(), FGrid->Row(), false);
  const TRect cell = CurrentCellRect();
  Bind();
  auto chooser = [this, row, choose = std::move(choose)](int index) {
    if (StillBound()) WriteRow(row, [&] { choose(index); });
  };
  auto* list = new TInplacedListBox(FGrid->viewport(), cell.Left, cell.Top, cell.Right - cell.Left,
                                    FGrid->CellsColor(), RGBColor(0, 0, 0), std::move(chooser));
  list->BindMeaning([this] { return CellMeaning(); });
  for (const std::string& item : items) list->AddString(item);
  if (current >= 0 && current < static_cast<int>(items.size())) list->setCurrentRow(current);
  Track(list);
  return list;
}

void TBottomPanelFrame::RememberCell() {
  FLastClickRow = SelectedGridRow();
  FLastClickCol = SelectedGridCol();
}

void TBottomPanelFrame::GridClick() {
  if (SelectedGridRow() == FLastClickRow && SelectedGridCol() == FLastClickCol) OpenCellEditor();
  RememberCell();
  AfterSelect();
}

// A move is no click: the cell it reaches is remembered, so that a click on it opens its
// editor as a click on any current cell does, and nothing opens now.
void TBottomPanelFrame::GridMove() {
  RememberCell();
  AfterSelect();
}

void TBottomPanelFrame::GridKeyPress(char& key) {
  if (key == '\x1b') {
    // An open editor or list has the keyboard and ends on its own Escape; one that ended
    // is hidden until it goes.
    if ((!FEditor || FEditor->isHidden()) && OnLeaveGrid) OnLeaveGrid();
    return;
  }
  if (key == '\r') {
    OpenCellEditor();
    return;
  }
  const bool digit = key >= '0' && key <= '9';
  if (!digit && key != '-' && key != '.' && key != ',') return;
  // The key goes to the editor that opened and to nothing else: where none opens (a full
  // ripple table) it is dropped rather than sent round again.
  QPointer<QWidget> editor = OpenCellEditor();
  if (!editor) return;
  QKeyEvent press(QEvent::KeyPress, QtKeyOf(key), Qt::NoModifier, QString(QChar(key)));
  QApplication::sendEvent(editor, &press);
  if (!editor) return;
  QKeyEvent release(QEvent::KeyRelease, QtKeyOf(key), Qt::NoModifier, QString(QChar(key)));
  QApplication::sendEvent(editor, &release);
}
