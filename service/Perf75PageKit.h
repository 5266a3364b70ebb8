#pragma once
// The parts the pages of Perf75Pages.h are made of: the holder that keeps a page's model
// with the form and runs its set-up when the page shows (and its hide when it hides), and
// the source-frequency buttons and instruction memos placed on a page (labels and buttons
// come from ServiceFormKit.h).

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/PerformanceTest.h"
#include "service/model/verification/Perf75Page.h"

class IServiceHost;
class QPlainTextEdit;
class QWidget;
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

// The page's model made on the form's report, held by the form, then its section
// registered on the report.
template <class T>
T& HoldPerf75Page(TPerformanceTest& form, const std::string& page, IServiceHost* host) {
  auto model = std::make_unique<T>(*form.Report, host);
  T& ref = *model;
  new TPerf75PageHolder(form, page, std::move(model));
  ref.Register();
  return ref;
}

// The ten source-frequency buttons "<stem>1" to "<stem>10" in a row at y; a click hands
// its index to `select` (while `context` lives).
void Perf75FrequencyButtons(QObject* context, QWidget* content, const std::string& stem, int y,
                            const std::function<void(int)>& select);
// The read-only instruction memo in the information colour.
QPlainTextEdit* Perf75Memo(QWidget* parent, const std::string& name, const std::vector<std::string>& lines, int x,
                           int y, int w, int h);
// The page's grid placed with as many header rows as its titles need in either language
// (the levels of a title and the lines of its last level), at least as tall as its header
// and rows; and the page's content sized to hold everything down to `bottom`.
void Perf75PlaceGrid(TPerformanceTest& form, TPerfGrid id, int x, int y, int w, int h);
void Perf75FitContent(QWidget* content, int bottom);
