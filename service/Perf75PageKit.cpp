#include "service/Perf75PageKit.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/TableGrid.h"
#include "service/PerformanceTest.h"

TPerf75PageHolder::TPerf75PageHolder(TPerformanceTest& form, const std::string& page,
                                     std::unique_ptr<TPerfPageModel> model)
    : QObject(&form), Form(form), PageWidget(form.Page(page)), FModel(std::move(model)) {
  TTableGrid* grid = form.Grid(FModel->PageGrid());
  FModel->FocusGrid = [grid] {
    if (grid->isEnabled()) grid->setFocus();
  };
  if (PageWidget) PageWidget->installEventFilter(this);
}

bool TPerf75PageHolder::eventFilter(QObject* watched, QEvent* event) {
  // Nothing once the form is going: its model goes before its widgets.
  if (watched == PageWidget && Form.Report) {
    if (event->type() == QEvent::Show) FModel->Show();
    if (event->type() == QEvent::Hide) FModel->Hide();
  }
  return QObject::eventFilter(watched, event);
}

QLabel* Perf75Label(QWidget* parent, const char* name, const std::string& text, int x, int y, int w, int h) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setObjectName(name);
  label->setGeometry(x, y, w, h);
  return label;
}

QPushButton* Perf75Button(QWidget* parent, const char* name, const std::string& text, int x, int y, int w, int h) {
  auto* button = new QPushButton(QString::fromStdString(text), parent);
  button->setObjectName(name);
  button->setGeometry(x, y, w, h);
  button->setAutoDefault(false);
  return button;
}

QPlainTextEdit* Perf75Memo(QWidget* parent, const char* name, const std::vector<std::string>& lines, int x, int y,
                           int w, int h) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(name);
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

void Perf75PlaceGrid(TTableGrid* grid, int x, int y, int w, int h) { grid->setGeometry(x, y, w, h); }

void Perf75FitContent(QWidget* content, int bottom) {
  content->resize(std::max(content->width(), TPerformanceTest::FormWidth - 30), bottom + 10);
}
