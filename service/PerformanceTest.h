#pragma once
// The verification protocol form: the primary and periodic summary pages (the printed
// protocol with its item buttons) and one page per sub-test, each in a scroll box, over
// the protocol model TPerfReport. Modal through the program's modal runner; the sub-test
// pages register their report sections on Report and add their controls to their pages.

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "service/ServiceFormKit.h"
#include "service/model/verification/PerfReport.h"
#include "ui/model/ServiceFormSlots.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QFrame;
class TScrollBox2;
class TTableGrid;
class IServiceHost;
class IKeyFileDialogs;

class TPerformanceTest : public QDialog, public TPerformanceTestBase {
 public:
  static constexpr int FormWidth = 800;
  static constexpr int FormHeight = 619;

  using TModalRunner = std::function<int(QDialog&)>;
  // `host` (the main window's calibration pages, waits and preset) must outlive the form;
  // null: the calibration hand-off does nothing. `runner` shows the form modally (the
  // program's runner, so a shutdown ends it). The interface language is read once, here.
  TPerformanceTest(IServiceHost* host, TModalRunner runner, QWidget* parent = nullptr);
  ~TPerformanceTest() override;
  TPerformanceTest(const TPerformanceTest&) = delete;
  TPerformanceTest& operator=(const TPerformanceTest&) = delete;

  // --- The main window's entry points.
  bool Primary() const override { return Report->Primary(); }
  void SetPrimary(bool primary) override { Report->SetPrimary(primary); }
  void NewReport() override { Report->NewReport(); }
  void OpenReport(const std::string& fileName) override { Report->OpenReport(fileName); }
  // Called before each step of the stepped attenuator; there is no automatic control of it.
  void SetAttenuator(int /*dB*/) {}

  // The current kind's main page visible and shown; ts759s in the full service mode, ts759
  // otherwise.
  void ShowMainTabs();
  // Shows the page of that component name ("tsPrimary", "ts757a", ...).
  void ShowPage(const std::string& name);
  QWidget* Page(const std::string& name) const;
  // The content of a page, inside its scroll box: where a sub-test page puts its controls.
  QWidget* PageContent(const std::string& name) const;
  TTableGrid* Grid(TPerfGrid grid) const;

  // The test setup files of the sub-test pages through the form's file dialogs: the
  // section saved (other sections kept) or recalled; true when the page should evaluate.
  bool SaveSetupSection(const std::string& section, const TPerfBlocks& blocks);
  bool RecallSetupSection(const std::string& section, const TPerfBlocks& blocks);
  // The dialogs those use: FileDialogs when set, else the ones handed over by
  // SetFileDialogs; with neither, nothing is saved or recalled.
  IKeyFileDialogs* FileDialogs = nullptr;
  void SetFileDialogs(std::unique_ptr<IKeyFileDialogs> dialogs);

  // The panel rendered into "$$temp.bmp" in the data root and handed to the desktop.
  void PrintPanel(QWidget* panel);
  // A grid's selection removed first, then its panel printed.
  void PrintGrid(TTableGrid* grid, QWidget* panel);

  std::unique_ptr<TPerfReport> Report;

  QTabWidget* PageControl1 = nullptr;
  QFrame* pnPrimary = nullptr;
  QFrame* pnPeriod = nullptr;
  QLabel* lbSerial_1 = nullptr;
  QLabel* lbSerial_2 = nullptr;
  QLineEdit* edDate_1 = nullptr;
  QLineEdit* edDate_2 = nullptr;
  std::array<QLineEdit*, 6> edPrimA{};
  std::array<QLineEdit*, 6> edPeriodA{};

 private:
  void BuildMainPage(bool primary);
  QWidget* AddPage(const std::string& name, const std::string& caption);
  QPushButton* AddButton(QWidget* parent, const std::string& name, const std::string& caption, int x, int y, int w);
  void BuildSubTestPage(const std::string& page, TPerfGrid grid, const std::string& mainButton);
  void ApplyEnglishTexts();
  void PagesToEdits();
  void ShowMainPage();
  std::string TodayText() const;

  IKeyFileDialogs* Dialogs();

  const bool English;
  std::unique_ptr<IKeyFileDialogs> OwnDialogs;
  TModalRunner Runner;
  TServicePages Tabs;
  std::array<TTableGrid*, PerfGridCount> Grids{};
};
