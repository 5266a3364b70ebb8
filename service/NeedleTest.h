#pragma once
// The spur search window: the thresholds, the buttons and the findings grid over the
// search model TNeedleTestModel. Created once and kept for the whole run; shown modally by
// the operator's key and by the factory test's timed runs, through the program's modal
// runner, so a shutdown ends a showing like a close. Its texts are English in either
// interface language.

#include <QDialog>
#include <functional>
#include <memory>

#include "service/model/SpurSearch.h"
#include "ui/model/ServiceFormSlots.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TEmiStringGrid;
class IServiceHost;

class TNeedleTest : public QDialog, public TNeedleTestBase {
 public:
  using TModalRunner = std::function<int(QDialog&)>;
  // `host` must outlive the window; null: the searches do nothing.
  TNeedleTest(IServiceHost* host, TModalRunner runner, QWidget* parent = nullptr);
  ~TNeedleTest() override;
  TNeedleTest(const TNeedleTest&) = delete;
  TNeedleTest& operator=(const TNeedleTest&) = delete;

  void ShowModal() override;
  ISpurSearchRuns* SpurRuns() override { return Model.get(); }

  QLabel* Label3 = nullptr;
  QLineEdit* edHLevel = nullptr;
  QPushButton* btHLStart = nullptr;
  QLabel* Label2 = nullptr;
  QLineEdit* edLLevel = nullptr;
  QPushButton* btLLStart = nullptr;
  QPushButton* btStop = nullptr;
  QPushButton* btClear = nullptr;
  QPushButton* btExit = nullptr;
  TEmiStringGrid* sgNeddles = nullptr;
  std::unique_ptr<TNeedleTestModel> Model;

 protected:
  // Escape and the title bar's close act as "Exit".
  void reject() override;

 private:
  // Closes the showing once the model has its result and no search runs any more.
  void CloseWhenDone();

  TModalRunner Runner;
  void StopDoneWatch();
  TTimerId DoneWatch = 0;
};
