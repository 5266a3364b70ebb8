#pragma once
// The factory acceptance protocol form: the main tab with the printed protocol and its
// buttons, and one tab per test group, each in a scroll box, over the protocol model
// TFactoryReport. Modal through the program's modal runner; the tests register their
// sections on Report and put their controls on their tabs. Its texts are Russian in
// either interface language; only the conclusion words follow the language.

#include <QDialog>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "service/ServiceFormKit.h"
#include "service/model/factory/FactoryReport.h"
#include "ui/model/ServiceFormSlots.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TTableGrid;
class IServiceHost;
class ISpurSearchRuns;

class TFactoryTest : public QDialog, public TFactoryTestBase {
 public:
  static constexpr int FormWidth = 800;
  static constexpr int FormHeight = 600;

  using TModalRunner = std::function<int(QDialog&)>;
  // `host` (the main window's preset, active channel and waits) must outlive the form;
  // null: the tests measure nothing. `runner` shows the form modally (the program's
  // runner, so a shutdown ends it like a close). The interface language is read once, here.
  TFactoryTest(IServiceHost* host, TModalRunner runner, QWidget* parent = nullptr);
  ~TFactoryTest() override;
  TFactoryTest(const TFactoryTest&) = delete;
  TFactoryTest& operator=(const TFactoryTest&) = delete;

  // --- The main window's entry points.
  void NewReport() override { Report->NewReport(); }
  void OpenReport(const std::string& fileName) override { Report->OpenReport(fileName); }

  void ShowMainTab();
  // Shows the tab of that component name ("tsProtocol", "ts2", ... "ts11", "ts16"); its
  // show handler runs.
  void ShowPage(const std::string& name);
  QWidget* Page(const std::string& name) const;
  // The content of a tab, inside its scroll box: where a test puts its controls.
  QWidget* PageContent(const std::string& name) const;
  TTableGrid* Grid(const std::string& name) const;
  // What showing the tab does (the test's set-up); replaces the one before.
  void SetShowHandler(const std::string& page, std::function<void()> handler);

  // The panel rendered into "$$temp.bmp" in the data root and handed to the desktop.
  void PrintPanel(QWidget* panel);

  std::unique_ptr<TFactoryReport> Report;
  // What test 7 runs: the program's spur search (must outlive the form); null: test 7
  // measures nothing.
  ISpurSearchRuns* SpurSearch = nullptr;

  QTabWidget* PageControl1 = nullptr;
  QFrame* pnProtocol = nullptr;
  QLabel* lbSerial = nullptr;
  QLineEdit* edDate = nullptr;
  QLabel* lb2_Res = nullptr;

 private:
  QWidget* AddPage(const std::string& name, const std::string& caption);
  QPushButton* AddButton(QWidget* parent, const std::string& name, const std::string& caption, int x, int y, int w);
  void BuildMainTab();
  void BuildTestTab(const std::string& page, const std::string& title);
  void BuildTestControls();
  // The grid of a test on its tab, below its title.
  void PlaceGrid(const char* gridName, int top, std::initializer_list<int> widths);
  void PageChanged(int index);
  // Tabs 5, 7 and 8: the long runs, temperature and spur count.
  void BuildTests578();
  std::string TodayText() const;

  TModalRunner Runner;
  TServicePages Tabs;
  std::map<std::string, TTableGrid*> Grids;
  std::map<std::string, std::function<void()>> ShowHandlers;
};
