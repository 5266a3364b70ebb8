/*
 * Binds a verification page to its model and lays out the widgets such a page needs. The holder is
 * a child of the form, owns the model and filters the page widget's events, so the page's Show and
 * Hide events run the model's set-up and hide steps while the form's report exists. The free
 * functions are build-time helpers. Grids are sized for both languages at once, and placing one
 * needs its rows to be set already, because the height is computed from them.
 */
#include "service/Perf75PageKit.h"

#include <QEvent>
#include <algorithm>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/PerformanceTest.h"
#include "service/ServiceFormKit.h"
#include "controls/model/TableGridText.h"
#include "service/model/verification/Perf75Texts.h"

namespace {

// The grid's frame and borders beyond its rows.
constexpr int Perf75GridFrame = 6;
// Room a header or cell keeps beside its text.
constexpr int Perf75TextRoom = 8;

// Widens the columns until no header line or cell text of either language is cut.
void FitColumnsToTexts(TTableGrid& grid, TPerfGrid id) {
  // Widths only grow, so the second language keeps what the first needed: cell texts of 60 and
  // then 75 pixels leave the column at 75 + 8 = 83 or more.
  for (const bool english : {false, true}) {
    const std::vector<TPerfGridColumnText> columns = Perf75GridColumns(id, english);
    std::vector<std::string> titles;
    for (std::size_t c = 0; c < columns.size() && static_cast<int>(c) < grid.ColCount(); ++c) {
      titles.push_back(columns[c].Title);
      for (const std::string& text : columns[c].Strings) {
        const int width = grid.CellTextWidth(text) + Perf75TextRoom;
        if (width > grid.Columns[static_cast<int>(c)].Width()) grid.Columns[static_cast<int>(c)].SetWidth(width);
      }
    }
    FitGridColumnsToTitles(grid, titles, Perf75TextRoom);
  }
}

}  // namespace

TPerf75PageHolder::TPerf75PageHolder(TPerformanceTest& form, const std::string& page,
                                     std::unique_ptr<TPerfPageModel> model)
    : QObject(&form), Form(form), PageWidget(form.Page(page)), FModel(std::move(model)) {
  TTableGrid* grid = form.Grid(FModel->PageGrid());
  FModel->FocusGrid = [grid] {
    if (grid->isEnabled()) grid->setFocus();
  };
  // With no page widget the model is still held, but its Show and Hide are not run from here.
  if (PageWidget) PageWidget->installEventFilter(this);
}

bool TPerf75PageHolder::eventFilter(QObject* watched, QEvent* event) {
  // Nothing once the form is going: its model goes before its widgets.
  if (watched == PageWidget && Form.Report) {
    if (event->type() == QEvent::Show) FModel->Show();
    if (event->type() == QEvent::Hide) FModel->Hide();
  }
  // The event is passed on, not consumed, so the page still handles its own showing and hiding.
  return QObject::eventFilter(watched, event);
}

void Perf75FrequencyButtons(QObject* context, QWidget* content, const std::string& stem, int y,
                            const std::function<void(int)>& select) {
  static constexpr const char* Captions[10] = {"0.3",   "1.0",    "5.0",    "20.0",   "100.0",
                                               "500.0", "1000.0", "1500.0", "2500.0", "3200.0"};
  for (int tag = 0; tag < 10; ++tag) {
    // Tags run from 0 to 9 but names from 1 to 10. Tag 9 lies at 10 + 9 * 74 = 676 and ends at
    // 746.
    QPushButton* button = ServiceButton(content, stem + std::to_string(tag + 1), Captions[tag], 10 + tag * 74, y, 70);
    QObject::connect(button, &QPushButton::clicked, context, [select, tag] { select(tag); });
  }
}

QPlainTextEdit* Perf75Memo(QWidget* parent, const std::string& name, const std::vector<std::string>& lines, int x,
                           int y, int w, int h) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QString::fromStdString(name));
  memo->setReadOnly(true);
  QStringList text;
  for (const std::string& line : lines) text << QString::fromStdString(line);
  memo->setPlainText(text.join('\n'));
  QPalette palette = memo->palette();
  palette.setColor(QPalette::Base, QColor(255, 255, 225));
  palette.setColor(QPalette::Text, Qt::black);
  memo->setPalette(palette);
  memo->setGeometry(x, y, w, h);
  return memo;
}

void Perf75PlaceGrid(TPerformanceTest& form, TPerfGrid id, int x, int y, int w, int h) {
  TTableGrid* grid = form.Grid(id);
  // The titles change with the language after the page is built: room for the taller.
  int lines = 1;
  for (bool english : {false, true})
    for (const TPerfGridColumnText& column : Perf75GridColumns(id, english))
      lines = std::max(lines, HeaderLinesOfTitle(column.Title));
  grid->SetHeaderLine(lines);
  FitColumnsToTexts(*grid, id);
  // Header lines count as full rows: 2 lines and 10 rows of 18 pixels need 12 * 18 + 6 = 222,
  // which replaces a smaller h.
  const int needed = (lines + grid->RowCount()) * grid->DefRowHeight() + Perf75GridFrame;
  grid->setGeometry(x, y, w, std::max(h, needed));
}

void Perf75FitContent(QWidget* content, int bottom) {
  content->resize(std::max(content->width(), TPerformanceTest::FormWidth - 30), bottom + 10);
}
