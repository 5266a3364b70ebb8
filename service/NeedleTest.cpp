/*
 * Builds the spur search window and joins it to its model in both directions. Button clicks,
 * threshold edits and row selections go to the model; the model shows and hides the window through
 * two hooks set in the constructor. During a showing, a timer on the program's loop checks whether
 * the model has a result and no search is running, and only then ends the dialog. Exit, Escape and
 * the title bar therefore never end it directly but ask the model first.
 */
#include "service/NeedleTest.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/EmiStringGrid.h"
#include "platform/base/EventLoop.h"

namespace {

// The findings grid: a selected row recalls its sweep (never refused).
class TNeedleFindingsGrid : public TEmiStringGrid {
 public:
  explicit TNeedleFindingsGrid(QWidget* parent) : TEmiStringGrid(parent) {}
  std::function<void(int col, int row)> OnSelect;
  // The base class decides whether the cell may be selected, and that answer is returned
  // unchanged. OnSelect is told of the selection whatever the answer was.
  bool SelectCell(int col, int row) override {
    const bool can = TEmiStringGrid::SelectCell(col, row);
    if (OnSelect) OnSelect(col, row);
    return can;
  }
};

QPushButton* NeedleButton(QWidget* parent, const char* name, const char* caption, int x, int y) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(name);
  button->setGeometry(x, y, 130, 24);
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a threshold
  // field could press one of them.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* NeedleEdit(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  edit->setObjectName(name);
  edit->setGeometry(x, y, 80, 22);
  return edit;
}

QLabel* NeedleLabel(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(name);
  label->setGeometry(x, y, 140, 22);
  return label;
}

}  // namespace

TNeedleTest::TNeedleTest(IServiceHost* host, TModalRunner runner, QWidget* parent)
    : QDialog(parent), Runner(std::move(runner)) {
  setObjectName("NeedleTest");
  setWindowTitle("Spur Search");
  resize(560, 420);

  Label3 = NeedleLabel(this, "Label3", "High level treshold: ", 10, 10);
  edHLevel = NeedleEdit(this, "edHLevel", "0.01", 150, 10);
  btHLStart = NeedleButton(this, "btHLStart", "High Level Search", 240, 9);
  Label2 = NeedleLabel(this, "Label2", "Low level treshold: ", 10, 40);
  edLLevel = NeedleEdit(this, "edLLevel", "15", 150, 40);
  btLLStart = NeedleButton(this, "btLLStart", "Low Level Search", 240, 39);
  btStop = NeedleButton(this, "btStop", "Stop Search", 410, 9);
  btClear = NeedleButton(this, "btClear", "Clear", 410, 39);
  btExit = NeedleButton(this, "btExit", "Exit", 410, 69);

  auto* border = new QFrame(this);
  border->setObjectName("Border1");
  border->setFrameShape(QFrame::StyledPanel);
  border->setGeometry(10, 100, 540, 310);
  auto* grid = new TNeedleFindingsGrid(border);
  grid->setObjectName("sgNeddles");
  auto* layout = new QVBoxLayout(border);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(grid);
  sgNeddles = grid;
  // Room for the titles and for a finding's texts ("-12.35 dB", "1.234567 GHz", 11 digits).
  const int widths[] = {30, 80, 110, 110, 110, 60};
  // The widths add up to 500, within the 540 of the border frame.
  for (int c = 0; c < 6; ++c) grid->SetColWidths(c, widths[c]);

  // Created after the edits and the grid, because it takes the grid here and the starting texts
  // just below.
  Model = std::make_unique<TNeedleTestModel>(host, sgNeddles);
  // textChanged reports only later changes, so the starting texts "0.01" and "15" have to be
  // copied by hand. The model gets the raw text, even when it is empty or not a number.
  Model->edHLevel = edHLevel->text().toStdString();
  Model->edLLevel = edLLevel->text().toStdString();
  connect(edHLevel, &QLineEdit::textChanged, this, [this](const QString& t) { Model->edHLevel = t.toStdString(); });
  connect(edLLevel, &QLineEdit::textChanged, this, [this](const QString& t) { Model->edLLevel = t.toStdString(); });
  // A search pumps the loop, so these may come while one runs: the model ignores starts then.
  connect(btHLStart, &QPushButton::clicked, this, [this] { Model->btHLStartClick(); });
  connect(btLLStart, &QPushButton::clicked, this, [this] { Model->btLLStartClick(); });
  connect(btStop, &QPushButton::clicked, this, [this] { Model->btStopClick(); });
  connect(btClear, &QPushButton::clicked, this, [this] { Model->btClearClick(); });
  connect(btExit, &QPushButton::clicked, this, [this] { Model->btExitClick(); });
  // The model's handler wants a flag to write to; its value is dropped here, since the grid
  // returns the base class's answer.
  grid->OnSelect = [this](int col, int row) {
    bool can = true;
    Model->sgNeddlesSelectCell(col, row, can);
  };

  // On the program's loop, so fake time in tests drives it as it drives the search.
  Model->ShowWindow = [this] {
    IEventLoop* loop = EventLoop.get();
    // Started before Runner, which holds this call until the modal showing is over; a timer
    // started afterwards could not end it.
    if (loop) DoneWatch = loop->startTimer(10, true, [this] { CloseWhenDone(); });
    if (Runner) {
      Runner(*this);
    } else {
      show();
    }
    // The window is kept and shown again, so each showing must leave no timer behind.
    StopDoneWatch();
  };
  Model->HideWindow = [this] { hide(); };
}

TNeedleTest::~TNeedleTest() {
  // The timer's callback holds a pointer to this window, so it is cancelled before anything is
  // torn down.
  StopDoneWatch();
  // The model's window hooks reach this window.
  Model.reset();
}

void TNeedleTest::ShowModal() { Model->ShowModal(); }

// QDialog::reject is deliberately not called, so the dialog does not end here. The model handles
// the request as Exit, and done() follows from CloseWhenDone.
void TNeedleTest::reject() { Model->btExitClick(); }

void TNeedleTest::CloseWhenDone() {
  // Waiting for Busy() to clear matters because a search pumps the loop: this timer can fire in
  // the middle of one, and the window must stay until the search has unwound.
  if (!isVisible() || Model->ModalResult == TModalResult::None || Model->Busy()) return;
  // Any result but OK counts as Rejected. done() ends the modal run itself, whereas reject() would
  // only lead back to the model.
  done(Model->ModalResult == TModalResult::OK ? QDialog::Accepted : QDialog::Rejected);
}

// An id of 0 means no timer, so a second call does nothing, as when the destructor runs after a
// finished showing.
void TNeedleTest::StopDoneWatch() {
  if (IEventLoop* loop = EventLoop.get(); loop && DoneWatch) loop->stopTimer(DoneWatch);
  DoneWatch = 0;
}
