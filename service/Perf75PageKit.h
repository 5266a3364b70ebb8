#pragma once
// The parts the pages of Perf75Pages.h are made of: the holder that keeps a page's model
// with the form and runs its set-up when the page shows (and its hide when it hides), and
// the labels, buttons and instruction memos placed on a page.

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "service/model/Perf75Page.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TPerformanceTest;
class TTableGrid;

class TPerf75PageHolder : public QObject {
 public:
  // Takes the model; shown and hidden with the form's page `page`; the grid's focus as its
  // model's FocusGrid.
  TPerf75PageHolder(TPerformanceTest& form, const std::string& page, std::unique_ptr<TPerfPageModel> model);
  TPerfPageModel& Model() const { return *FModel; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TPerformanceTest& Form;
  QWidget* PageWidget;
  std::unique_ptr<TPerfPageModel> FModel;
};

// Makes the holder, registers nothing: the builder registers the section on the model.
template <class T>
T& HoldPerf75Page(TPerformanceTest& form, const std::string& page, std::unique_ptr<T> model) {
  T& ref = *model;
  new TPerf75PageHolder(form, page, std::move(model));
  return ref;
}

QLabel* Perf75Label(QWidget* parent, const char* name, const std::string& text, int x, int y, int w, int h = 18);
QPushButton* Perf75Button(QWidget* parent, const char* name, const std::string& text, int x, int y, int w,
                          int h = 24);
// The read-only instruction memo in the information colour.
QPlainTextEdit* Perf75Memo(QWidget* parent, const char* name, const std::vector<std::string>& lines, int x, int y,
                           int w, int h);
// The page's grid placed, and the page's content sized to hold everything down to `bottom`.
void Perf75PlaceGrid(TTableGrid* grid, int x, int y, int w, int h);
void Perf75FitContent(QWidget* content, int bottom);
