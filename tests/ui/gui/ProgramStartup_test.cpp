// The program's start-up in process, offscreen, in demo mode: the 23 objects in order with
// every slot filled, the wiring, the instrument coming up with the status in Russian, the
// splash gone, channel 1 measuring and drawing its trace, and a second channel filling.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QStyle>
#include <QScreen>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calibration/CalKitsDM.h"
#include "calibration/CalibratorHost.h"
#include "controls/Border.h"
#include "controls/Inplaced.h"
#include "controls/InplacedEditors.h"
#include "controls/KvzButton.h"
#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "display/SubViewWidget.h"
#include "display/ViewFrame.h"
#include "display/model/DisplayProperties.h"
#include "display/model/MarkerProperties.h"
#include "display/model/ShownChannels.h"
#include "engine/CalDataBase.h"
#include "engine/link/Device.h"
#include "engine/power/PowerMeter.h"
#include "engine/power/PowerModule.h"
#include "engine/power/PowerWords.h"
#include "engine/power/Synthez716.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "service/DeferredForms.h"
#include "service/FactoryTest.h"
#include "service/NeedleTest.h"
#include "service/PerformanceTest.h"
#include "service/model/Service.h"
#include "platform/BusyIndicator.h"
#include "platform/OnScreenKeyboard.h"
#include "platform/base/SettingsStore.h"
#include "platform/UsbTransport.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramFixture.h"
#include "traces/Channel.h"
#include "traces/ChannelStore.h"
#include "traces/Trace.h"
#include "traces/WarningBeeper.h"
#include "ui/About.h"
#include "ui/Intro.h"
#include "ui/LimitEdit.h"
#include "ui/LossCompenEdit.h"
#include "ui/MainForm.h"
#include "ui/Preview.h"
#include "ui/SegmEdit.h"
#include "ui/model/Gpib.h"
#include "ui/model/Main.h"
#include "ui/model/MiscSetup.h"
#include "ui/model/OSKContext.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/WaitingFor.h"

namespace {

// The trace of one channel's traces after a sweep: every value finite and of a passive
// device measured with a little noise, in dB.
void ExpectPassiveLogMag(const TChannel& channel) {
  for (int t = 0; t < channel.Count(); ++t) {
    const TTrace& trace = *channel.Trace(t);
    SCOPED_TRACE("trace " + std::to_string(t + 1));
    ASSERT_EQ(static_cast<int>(trace.DisplayData.size()), channel.Range->Count());
    for (const TComplex& value : trace.DisplayData) {
      ASSERT_TRUE(std::isfinite(value.Re));
      EXPECT_LT(value.Re, 0.5);
      EXPECT_GT(value.Re, -150.0);
    }
  }
}

TEST_F(ProgramTest, MakesTheObjectsInOrderAndFillsEverySlot) {
  Start();
  std::vector<std::string> made;
  for (const auto& entry : Trace.Entries()) {
    if (entry.Text.rfind("Made ", 0) == 0) made.push_back(entry.Text.substr(5));
  }
  const std::vector<std::string> order = {
      "Lang",      "Device",         "ScannerModule", "PowerModule", "CalKitsDM",       "MarkerProperties",
      "DisplayProperties", "GPIB",   "MiscSetup",     "PowerMeter",  "ChannelStore",    "Main",
      "Synt716",   "Previewer",      "PageSetupFrm",  "Service",     "PerformanceTest", "WaitingFor",
      "NeedleTest", "FactoryTest",   "OSKContext",    "Intro",       "About"};
  EXPECT_EQ(made, order);
  EXPECT_TRUE(Trace.Has("Stand-in GPIB"));
  EXPECT_FALSE(Trace.Has("Stand-in NeedleTest"));
  EXPECT_NE(dynamic_cast<TNeedleTest*>(NeedleTest.get()), nullptr);
  EXPECT_FALSE(Trace.Has("Stand-in Service"));
  EXPECT_FALSE(Trace.Has("Stand-in PerformanceTest"));
  // The protocol forms and the preview wait for their first use; the factory form is
  // made with the program's spur search.
  auto* performance = dynamic_cast<TDeferredPerformanceTest*>(PerformanceTest.get());
  ASSERT_NE(performance, nullptr);
  EXPECT_EQ(performance->Made(), nullptr);
  EXPECT_FALSE(Trace.Has("Stand-in FactoryTest"));
  auto* factory = dynamic_cast<TDeferredFactoryTest*>(FactoryTest.get());
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->Made(), nullptr);
  EXPECT_EQ(factory->Form().SpurSearch, NeedleTest->SpurRuns());
  auto* preview = dynamic_cast<TDeferredPreviewer*>(Previewer.get());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Made(), nullptr);
  EXPECT_FALSE(Trace.Has("Stand-in WaitingFor"));
  EXPECT_FALSE(Trace.Has("Stand-in OSKContext"));
  EXPECT_TRUE(Trace.Has("LoadCustomCursors"));
  EXPECT_FALSE(Trace.Has("Stand-in LoadCustomCursors"));
  EXPECT_TRUE(Trace.Has("RecallStateFile Autorecall"));
  EXPECT_FALSE(Trace.Has("Stand-in RecallStateFile Autorecall"));
  // The demo switch of the settings chose the transport.
  EXPECT_TRUE(Trace.Has("USB transport: demo"));

  EXPECT_TRUE(Lang && Device && ScannerModule && PowerModule && GetCalKitStore() && GetMarkerProperties() &&
              DisplayProperties && GPIB && MiscSetup && PowerMeter && ChannelStore && Main && Synt716);
  EXPECT_TRUE(Previewer && PageSetupFrm && Service && ServiceForm && PerformanceTest && WaitingFor && NeedleTest &&
              FactoryTest && OSKContext && Intro && About && MainForm);
  EXPECT_EQ(ServiceForm.get(), static_cast<IServiceProcedures*>(ServiceTools.get()));
  EXPECT_TRUE(EventLoop && ::Clock && Settings && OperatorNotifier && BusyIndicator && OnScreenKeyboard &&
              TAppContext::Instance().Get<IUsbTransport>() && CalDataFactory);
  EXPECT_EQ(PowerWords.get(), static_cast<IPowerWords*>(PowerModule.get()));
  EXPECT_EQ(WarningBeeper.get(), static_cast<IWarningBeeper*>(MiscSetup.get()));
  EXPECT_EQ(CalibratorHost.get(), static_cast<ICalibratorHost*>(Main.get()));
  EXPECT_EQ(AdjustProgress.get(), static_cast<IAdjustProgress*>(Main.get()));
  EXPECT_EQ(ShownChannels.get(), static_cast<IShownChannels*>(Main.get()));
  EXPECT_TRUE(Device->DemoMode);
  // Russian by default.
  EXPECT_EQ(Lang->UsesEnglish, 0);

  EXPECT_TRUE(Trace.Has("Channel windows"));

  // Views built: sixteen windows, layout 0 with channel 1 active, the calibrator.
  EXPECT_NE(Main->Calibrator, nullptr);
  EXPECT_EQ(Main->ChannelLayout, 0);
  EXPECT_EQ(Main->ActiveViewIndex, 0);
  for (int i = 0; i < TMain::ViewCount; ++i) {
    TViewFrame* window = MainForm->ViewWidgets[static_cast<std::size_t>(i)];
    ASSERT_NE(window, nullptr) << i;
    EXPECT_EQ(Main->GetView(i), &window->Model()) << i;
    EXPECT_EQ(window->parentWidget(), MainForm->plGraphArea) << i;
    EXPECT_EQ(window->objectName().toStdString(), "View" + std::to_string(i));
    EXPECT_EQ(window->Model().Tag, i);
    EXPECT_EQ(window->Model().MainWindow, static_cast<IViewMainWindow*>(Main.get())) << i;
    // Only the first is shown and measures.
    EXPECT_EQ(window->Model().Enabled, i == 0) << i;
    EXPECT_EQ(Main->GetChannel(i)->Enabled, i == 0) << i;
    EXPECT_EQ(window->Model().Active, i == 0) << i;
  }
  EXPECT_FALSE(MainForm->ViewWidgets[1]->isVisible());
  // The footer speaks the interface language.
  EXPECT_EQ(MainForm->ViewWidgets[0]->FooterLabels[lbStartName]->text().toStdString(), "Старт");
  // Nothing is wired before the loop runs.
  EXPECT_FALSE(Trace.Has("DelayInit"));
}

// Counts the paints of the main window and its children, the exposes of its window and its
// hidings, before and after the session's opening.
class TMainWindowPaints : public QObject {
 public:
  explicit TMainWindowPaints(const TStartupTrace& trace) : Trace(trace) { qApp->installEventFilter(this); }
  ~TMainWindowPaints() override { qApp->removeEventFilter(this); }
  int BeforeSession = 0;
  int AfterSession = 0;
  int ExposedBeforeSession = 0;
  int ExposedAfterSession = 0;
  int HiddenBeforeSession = 0;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(object);
    TMainForm* form = MainForm.get();
    if (!form) return false;
    const bool opened = Trace.Has("OpenSession");
    if (event->type() == QEvent::Paint && widget && (widget == form || form->isAncestorOf(widget)))
      ++(opened ? AfterSession : BeforeSession);
    if (event->type() == QEvent::Expose && object == form->windowHandle())
      ++(opened ? ExposedAfterSession : ExposedBeforeSession);
    if (event->type() == QEvent::Hide && widget == form && !opened) ++HiddenBeforeSession;
    return false;
  }

 private:
  const TStartupTrace& Trace;
};

TEST_F(ProgramTest, ComesUpSweepsChannelOneAndDrawsItsTrace) {
  // The splash covers the main window until Ready: its first paint waits for the session.
  TMainWindowPaints paints(Trace);
  Start();
  ASSERT_TRUE(Intro);
  // The test's loop leaves Qt's own events (exposes, update requests) to the test.
  QCoreApplication::processEvents();
  EXPECT_TRUE(MainForm->isVisible());
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Loading"); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(paints.BeforeSession, 0);
  EXPECT_GT(paints.AfterSession, 0);
  // Nor does an expose fill its backgrounds before; the window is exposed once it may paint.
  EXPECT_EQ(paints.ExposedBeforeSession, 0);
  EXPECT_GT(paints.ExposedAfterSession, 0);
  // It shows in its place, full screen or not: no hiding and showing again on the way.
  EXPECT_EQ(paints.HiddenBeforeSession, 0);
  EXPECT_EQ(MainForm->Label(TStatusPanel::Ready)->text().toStdString(), "Загрузка");
  EXPECT_LT(Trace.IndexOf("Not Ready"), Trace.IndexOf("OpenSession"));
  EXPECT_LT(Trace.IndexOf("OpenSession"), Trace.IndexOf("Loading"));
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  EXPECT_EQ(MainForm->Label(TStatusPanel::Ready)->text().toStdString(), "Готов");
  // The splash closes soon after Ready (exactly 10 ms later on the manual loop of its own
  // test), not by its 20 s time-out: half of that leaves room for a loaded sanitizer run.
  const std::int64_t ready = Trace.Entries()[static_cast<std::size_t>(Trace.IndexOf("Ready"))].TimeNs;
  ASSERT_TRUE(PumpUntil([] { return !Intro; }));
  EXPECT_LT(Clock.NowNs() - ready, 10'000'000'000);
  EXPECT_FALSE(Main->OnReady);

  // The splash may close before or after the first sweep ends, as the threads run: the
  // heap's settings follow that sweep, never an earlier moment.
  EXPECT_EQ(AfterFirstSweepRuns, Trace.Has("First sweep of channel 1") ? 1 : 0);
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("First sweep of channel 1"); }));
  EXPECT_LT(Trace.IndexOf("Ready"), Trace.IndexOf("First sweep of channel 1"));
  // The heap's settings for the run follow the first sweep, once.
  EXPECT_EQ(AfterFirstSweepRuns, 1);
  TChannel& channel = *Main->GetChannel(0);
  ASSERT_EQ(channel.Count(), 1);
  EXPECT_EQ(channel.Trace(0)->Parameter, MeasParam::S11);
  EXPECT_EQ(channel.Trace(0)->FormatType, TFormatType::LogMag);
  ExpectPassiveLogMag(channel);
  const int cycles = Scanner->CycleCount;
  ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= cycles + 2; }));
  EXPECT_EQ(AfterFirstSweepRuns, 1);
  ExpectPassiveLogMag(channel);

  // The trace's colour inside the plot rectangle of channel 1's window.
  TViewFrame* window = MainForm->ViewWidgets[0];
  ASSERT_TRUE(window->isVisible());
  EXPECT_EQ(window->geometry(), MainForm->plGraphArea->rect());
  QImage image(window->size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  window->render(&image);
  TSubViewWidget* graph = window->SubViews[0];
  ASSERT_TRUE(graph->isVisible());
  const TSubView& panel = graph->Panel();
  const QPoint offset = graph->mapTo(window, QPoint(0, 0));
  const TColor colour = ColorToRGB(DisplayProperties->TraceColor[0]);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (PixelOf(image, x, y) != colour) continue;
      inked += x >= panel.PlotRect.Left + offset.x() && x < panel.PlotRect.Right + offset.x() &&
               y >= panel.PlotRect.Top + offset.y() && y < panel.PlotRect.Bottom + offset.y();
    }
  }
  EXPECT_GT(inked, (panel.PlotRect.Right - panel.PlotRect.Left) / 2);
  // The footer below the graphs shows channel 1's stimulus.
  EXPECT_TRUE(window->Footer->isVisible());
  EXPECT_GT(window->Footer->y(), graph->mapTo(window, QPoint(0, graph->height())).y() - 1);
  EXPECT_FALSE(window->FooterLabels[lbStartValue]->text().isEmpty());
  EXPECT_FALSE(window->FooterLabels[lbPoints]->text().isEmpty());
  // The whole window as the operator sees it, for people only.
  SaveGrabForPeople(MainForm->grab().toImage(), "main-window-first-light");
}

// A state saved for the start that the recall refuses (here a good 333-point state whose
// last line a text editor left without its line end) starts the program as after Preset,
// and the operator sees why on the screen: one notice, which holds nobody (the start goes
// on to the first sweep), naming the file and the reason.
TEST_F(ProgramTest, ARefusedStartUpStateStartsAsAfterPresetWithANoticeOnScreen) {
  const std::string path = GetStateFolder(true) + "Autorecall.sta";
  WriteBytes(path, "[NWA State]\r\nChannelLayout=2\r\n\r\n[Channel0]\r\nPoints=333");
  OwnBoxes = true;
  Start();
  EXPECT_TRUE(Trace.Has("Autorecall refused: Не удалось прочитать файл \"" + path +
                        "\": он обрывается посреди строки: файл обрезан, или его последняя строка не завершена "
                        "концом строки"));
  const auto notices = [] {
    std::vector<QMessageBox*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box && box->isVisible() && box->windowModality() == Qt::NonModal) shown.push_back(box);
    }
    return shown;
  };
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("First sweep of channel 1"); }));
  QCoreApplication::processEvents();
  const std::vector<QMessageBox*> shown = notices();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->text().toStdString(),
            "Состояние для запуска не восстановлено. Не удалось прочитать файл \"" + path +
                "\": он обрывается посреди строки: файл обрезан, или его последняя строка не завершена концом "
                "строки. Программа запущена как после Сброса.");
  // Made before the main window showed, it belongs to it all the same, so that a window
  // manager keeps it above the window and never under it.
  EXPECT_EQ(shown[0]->parentWidget(), MainForm.get());
  EXPECT_EQ(Main->ChannelLayout, 0);
  EXPECT_EQ(Main->GetChannel(0)->Range->Count(), 201);
  EXPECT_EQ(Count("Notice: " + shown[0]->text().toStdString()), 1);
  shown[0]->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(notices().empty());
}

// Which of the main window and the notices was shown, in order.
class TShowOrder : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (watched == MainForm.get()) Shows.push_back("main");
      const auto* box = qobject_cast<QMessageBox*>(watched);
      if (box && box->windowModality() == Qt::NonModal) Shows.push_back("notice");
    }
    return false;
  }
  std::vector<std::string> Shows;
};

// A start-up notice (here for a kit file cut after its label line) comes before the main
// window shows. A window manager stacks a full-screen window above a window that was no
// transient of it when it was mapped, so the notice is shown anew after each show of the
// main window: its first, and each after a change between framed and full screen. It is
// titled as the main window, in the interface's language, and leaves it the keyboard.
TEST_F(ProgramTest, AStartUpNoticeIsShownAnewAfterEveryShowOfTheMainWindow) {
  const std::string kit = GetCalKitFolder(true) + "CalKit01.ckd";
  WriteBytes(kit, "[CalKit]\r\nLabel=Mine\r\n");
  TShowOrder order;
  qApp->installEventFilter(&order);
  OwnBoxes = true;
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("First sweep of channel 1"); }));
  QCoreApplication::processEvents();
  QMessageBox* notice = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box && box->isVisible() && box->text().toStdString().find(kit) != std::string::npos) notice = box;
  }
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(GetCalKitStore()->GetKit(0)->Label, "85032B/E");
  ASSERT_GE(order.Shows.size(), 3u);
  EXPECT_EQ(order.Shows.front(), "notice");
  EXPECT_EQ(order.Shows.back(), "notice");
  EXPECT_FALSE(MainForm->windowTitle().isEmpty());
  EXPECT_EQ(notice->windowTitle(), MainForm->windowTitle());
  EXPECT_TRUE(notice->testAttribute(Qt::WA_ShowWithoutActivating));
  const bool full = DisplayProperties->FullScreen;
  for (const bool next : {!full, full}) {
    SCOPED_TRACE(next ? "to full screen" : "to framed");
    order.Shows.clear();
    DisplayProperties->SetFullScreen(next);
    ASSERT_TRUE(PumpUntil([&] { return order.Shows.size() >= 2 && order.Shows.back() == "notice"; }))
        << ::testing::PrintToString(order.Shows) << " full screen " << DisplayProperties->FullScreen;
    EXPECT_EQ(order.Shows, (std::vector<std::string>{"main", "notice"}));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_NE(QApplication::activeWindow(), notice);
  }
  qApp->removeEventFilter(&order);
}

// Two start-up files refused at one start give two notices, both read at once: the later
// stands beneath the other. Each is one line on standard error, which
// is all a start without a screen shows. The close key takes them one by one, the newest
// first, from wherever the main window's keyboard is.
TEST_F(ProgramTest, TwoStartUpNoticesAreBothSeenWrittenOutAndClosedByTheKey) {
  const std::string first = GetCalKitFolder(true) + "CalKit01.ckd";
  const std::string second = GetCalKitFolder(true) + "CalKit02.ckd";
  WriteBytes(first, "[CalKit]\r\nLabel=Mine\r\n");
  WriteBytes(second, "[CalKit]\r\nLabel=Yours");
  OwnBoxes = true;
  testing::internal::CaptureStderr();
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("First sweep of channel 1"); }));
  QCoreApplication::processEvents();
  const std::string written = testing::internal::GetCapturedStderr();
  const auto open = [] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<QMessageBox*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box && box->isVisible() && box->windowModality() == Qt::NonModal) shown.push_back(box);
    }
    return shown;
  };
  std::vector<QMessageBox*> notices = open();
  ASSERT_EQ(notices.size(), 2u);
  std::sort(notices.begin(), notices.end(), [](const QMessageBox* a, const QMessageBox* b) { return a->y() < b->y(); });
  // Both read whole at once: neither hides the other.
  EXPECT_FALSE(notices[1]->frameGeometry().intersects(notices[0]->frameGeometry()));
  for (const QMessageBox* notice : notices) {
    std::string line = notice->text().toStdString();
    std::replace(line.begin(), line.end(), '\n', ' ');
    EXPECT_NE(line.find(notice == notices[0] ? first : second), std::string::npos) << line;
    std::size_t times = 0;
    for (std::size_t at = written.find(line + "\n"); at != std::string::npos; at = written.find(line + "\n", at + 1)) {
      times += at == 0 || written[at - 1] == '\n';
    }
    EXPECT_EQ(times, 1u) << line << "\nin:\n" << written;
  }
  const QPointer<QMessageBox> older = notices[0];
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : MainForm.get(), Qt::Key_F12);
  EXPECT_EQ(open(), std::vector<QMessageBox*>{older.data()});
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : MainForm.get(), Qt::Key_F12);
  EXPECT_TRUE(open().empty());
}

// Which notices were raised, in order, and where the main window's shows fell among them.
class TRaiseOrder : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto* box = qobject_cast<QMessageBox*>(watched);
    const bool notice = box && box->windowModality() == Qt::NonModal;
    if (event->type() == QEvent::Show && watched == MainForm.get()) Raises.push_back("main");
    if (event->type() == QEvent::Show && notice &&
        std::find(Shown.begin(), Shown.end(), box->text().toStdString()) == Shown.end())
      Shown.push_back(box->text().toStdString());
    if (event->type() == QEvent::ZOrderChange && notice) Raises.push_back(box->text().toStdString());
    return false;
  }
  std::vector<std::string> Raises;
  std::vector<std::string> Shown;
};

// Nine start-up files refused at one start (six kits, the kits' settings, the set-up and
// the interface file) on a screen of 800x600, where they cascade: each notice is raised as it is placed, and
// all again, oldest first, after the main window's show and once a window manager shows
// each, so the newest is on top and F12 closes the one the operator sees. Every older
// notice keeps its title in sight: no newer one covers its title bar. (The offscreen platform keeps no
// stacking of its own to read back; the order asked of it is what is checked.)
TEST_F(ProgramTest, NineStartUpNoticesStackInTheOrderShownWithEveryTitleInSight) {
  // Its own run has the screen of 800x600 (tests/ui/gui/CMakeLists.txt); any screen keeps
  // the same rules.
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  if (const QByteArray asked = qgetenv("KVEZO_TEST_SCREEN"); !asked.isEmpty())
    ASSERT_EQ(QString("%1x%2").arg(screen.width()).arg(screen.height()).toUtf8(), asked);
  for (int kit = 1; kit <= 6; ++kit)
    WriteBytes(GetCalKitFolder(true) + "CalKit0" + std::to_string(kit) + ".ckd", "[CalKit]\r\nLabel=Mine\r\n");
  WriteBytes(GetCalKitFolder(true) + "CalKits.dat", "[CalKits]\r\nActiveKitIndex=4\r\nSystemZ0=6");
  WriteBytes(GetSystemFolder(true) + "Setup.dat", "[Power Meter Setup]\r\nGpibAddress=12\r\n[GPIBSetup]\r\nGPIBAddr");
  WriteBytes(GetSystemFolder(true) + "Interface.dat", "[Interface]\r\nBtnFontSize=13\r\nFullScre");
  TRaiseOrder order;
  qApp->installEventFilter(&order);
  OwnBoxes = true;
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("First sweep of channel 1"); }));
  QCoreApplication::processEvents();
  qApp->removeEventFilter(&order);
  ASSERT_EQ(order.Shown.size(), 9u) << ::testing::PrintToString(order.Shown);

  // Raised as placed: each notice's first raise comes in the shown order.
  std::vector<std::string> firstRaises;
  for (const std::string& raised : order.Raises)
    if (raised != "main" && std::find(firstRaises.begin(), firstRaises.end(), raised) == firstRaises.end())
      firstRaises.push_back(raised);
  EXPECT_EQ(firstRaises, order.Shown);
  // And each raised again after the main window's last show, the last raises leaving
  // them in the shown order: the newest on top.
  const auto lastMain = std::find(order.Raises.rbegin(), order.Raises.rend(), "main");
  ASSERT_NE(lastMain, order.Raises.rend());
  std::vector<std::string> byLastRaise;
  for (auto raised = order.Raises.rbegin(); raised != lastMain; ++raised)
    if (std::find(byLastRaise.begin(), byLastRaise.end(), *raised) == byLastRaise.end())
      byLastRaise.insert(byLastRaise.begin(), *raised);
  EXPECT_EQ(byLastRaise, order.Shown);

  std::vector<QMessageBox*> notices;
  for (const std::string& text : order.Shown) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box && box->isVisible() && box->text().toStdString() == text) notices.push_back(box);
    }
  }
  ASSERT_EQ(notices.size(), 9u);
  const QRect area = notices[0]->screen()->availableGeometry();
  for (std::size_t i = 0; i < notices.size(); ++i) {
    SCOPED_TRACE(i);
    const QRect frame = notices[i]->frameGeometry();
    EXPECT_TRUE(area.contains(frame.topLeft()));
    // Its whole title bar: the title stands in its middle, the buttons at its end.
    const int bar = notices[i]->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, notices[i]);
    const QRect title(frame.topLeft(), QSize(frame.width(), bar));
    for (std::size_t later = i + 1; later < notices.size(); ++later)
      EXPECT_FALSE(notices[later]->frameGeometry().intersects(title)) << "covered by notice " << later;
  }
  // The key closes the newest first: the one on top.
  const QPointer<QMessageBox> newest = notices.back();
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : MainForm.get(), Qt::Key_F12);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!newest || !newest->isVisible());
  EXPECT_TRUE(notices[7]->isVisible());
}

TEST_F(ProgramTest, ASecondChannelWithFourTracesFillsToo) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("First sweep of channel 1"); }));
  Main->SetChannelLayout(2);
  ASSERT_EQ(Main->ChannelCount, 2);
  TChannel& second = *Main->GetChannel(1);
  EXPECT_TRUE(second.Enabled);
  second.SetTraceCount(4);
  ASSERT_EQ(second.Count(), 4);
  const int cycles = Scanner->CycleCount;
  ASSERT_TRUE(PumpUntil([&] { return Scanner->CycleCount >= cycles + 2; }));
  ExpectPassiveLogMag(*Main->GetChannel(0));
  ExpectPassiveLogMag(second);
  EXPECT_TRUE(MainForm->ViewWidgets[1]->isVisible());
  EXPECT_EQ(MainForm->ViewWidgets[1]->SubViews[0]->Panel().EntryCount(), 4);
}

TEST_F(ProgramTest, TheFrameShowsItsPanelsTranslatedAndSized) {
  Start();
  TMainForm& form = *MainForm;
  EXPECT_EQ(form.bbMain->TopButton->Caption(), "Главное меню");
  EXPECT_EQ(form.windowTitle().toStdString(), Device->GetModelBanner());
  EXPECT_EQ(form.bbMain->GetButtonCount(), 11);
  EXPECT_EQ(form.SoftKeyBar->width(), 115);
  EXPECT_EQ(form.SoftKeyBar->x() + form.SoftKeyBar->width(), form.width());
  EXPECT_EQ(form.plStatus->height(), 19);
  EXPECT_EQ(form.plStatus->y() + form.plStatus->height(), form.height());
  EXPECT_FALSE(form.Cellar->isVisible());
  EXPECT_FALSE(form.tbMainMenu->isVisible());
  // Shown: the clock on the left, Ready and the scanner's state from the right edge;
  // temperature and serial only in service mode.
  for (TStatusPanel hidden : {TStatusPanel::Temperature, TStatusPanel::SerialN, TStatusPanel::FactCal,
                              TStatusPanel::CalProgress, TStatusPanel::ExtRef, TStatusPanel::RFOff}) {
    EXPECT_FALSE(form.Panel(hidden)->isVisible()) << static_cast<int>(hidden);
  }
  EXPECT_EQ(form.Panel(TStatusPanel::DateTime)->x(), 2);
  EXPECT_EQ(form.Panel(TStatusPanel::Ready)->x() + form.Panel(TStatusPanel::Ready)->width(),
            form.plStatus->width() - 2);
  EXPECT_EQ(form.Panel(TStatusPanel::ScannerStatus)->x() + form.Panel(TStatusPanel::ScannerStatus)->width(),
            form.Panel(TStatusPanel::Ready)->x());
  EXPECT_EQ(form.Panel(TStatusPanel::Ready)->WarningColor(), RGBColor(176, 111, 104));
  EXPECT_EQ(form.Panel(TStatusPanel::UpdateOff)->WarningColor(), RGBColor(176, 111, 104));
  EXPECT_TRUE(form.Panel(TStatusPanel::RFOff)->Warning());

  // The clock after its first second.
  ASSERT_TRUE(PumpUntil([&] { return !form.Label(TStatusPanel::DateTime)->text().isEmpty(); }));
  const std::string clock = form.Label(TStatusPanel::DateTime)->text().toStdString();
  ASSERT_GE(clock.size(), 6u);
  // "<date> hh:mm".
  EXPECT_EQ(clock[clock.size() - 6], ' ');
  EXPECT_EQ(clock[clock.size() - 3], ':');
  // A disconnect shows Not Ready in the warning colour.
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("Ready"); }));
  Main->ScannerDisconnected(Scanner);
  EXPECT_TRUE(form.Panel(TStatusPanel::Ready)->Warning());
  EXPECT_EQ(form.Label(TStatusPanel::Ready)->text().toStdString(), "Не готов");

  // Remote control takes the left frame from the operator.
  Main->SetRemoteState(2);
  EXPECT_FALSE(form.pnLeftFrame->isEnabled());
  Main->SetRemoteState(0);
  EXPECT_TRUE(form.pnLeftFrame->isEnabled());
}

TEST_F(ProgramTest, AClickIntoAChannelWindowActivatesItAndFocusesTheTitleKey) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  Main->SetChannelLayout(7);
  TViewFrame* third = MainForm->ViewWidgets[3];
  ASSERT_TRUE(third->isVisible());
  // The graph and the footer both take the click.
  struct {
    QWidget* Target;
    int Active;
  } clicks[] = {{third->SubViews[0], 3}, {MainForm->ViewWidgets[1]->Footer, 1}};
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.Active);
    MainForm->bbMain->Buttons[2]->setFocus();
    QTest::mouseClick(click.Target, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Main->ActiveViewIndex, click.Active);
    for (int i = 0; i < 4; ++i) {
      const TView& view = MainForm->ViewWidgets[static_cast<std::size_t>(i)]->Model();
      EXPECT_EQ(view.Active, i == click.Active) << i;
      // The frame's colour marks the active window.
      EXPECT_EQ(view.Color, i == click.Active ? TView::ActiveColor : TView::InactiveColor) << i;
    }
    EXPECT_EQ(MainForm->focusWidget(), MainForm->bbMain->TopButton);
  }
}

TEST_F(ProgramTest, MaximisingKeepsTheOtherWindowsHiddenUntilRestored) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  Main->SetChannelLayout(7);
  Main->SetActiveView(2);
  Main->SetMaximize(true);
  const auto shown = [](int i) { return MainForm->ViewWidgets[static_cast<std::size_t>(i)]->isVisible(); };
  EXPECT_EQ(MainForm->ViewWidgets[2]->geometry(), MainForm->plGraphArea->rect());
  for (int i : {0, 1, 3}) EXPECT_FALSE(shown(i)) << i;
  // A change of the windows' look (the channel-state font, the active window) must not
  // bring a window back that the maximisation hid.
  DisplayProperties->SetChanStateFontSize(13);
  Main->SetActiveView(0);
  Main->SetActiveView(2);
  EXPECT_EQ(MainForm->ViewWidgets[2]->Footer->height(), 16);
  EXPECT_EQ(MainForm->ViewWidgets[0]->Model().FooterHeight, 16);
  for (int i : {0, 1, 3}) EXPECT_FALSE(shown(i)) << i;
  EXPECT_TRUE(shown(2));
  // A resized graph area keeps the one window filling it.
  MainForm->resize(MainForm->width() + 40, MainForm->height() + 30);
  EXPECT_EQ(MainForm->ViewWidgets[2]->geometry(), MainForm->plGraphArea->rect());
  for (int i : {0, 1, 3}) EXPECT_FALSE(shown(i)) << i;

  Main->SetMaximize(false);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(shown(i)) << i;
  for (int i = 4; i < TMain::ViewCount; ++i) EXPECT_FALSE(shown(i)) << i;
  EXPECT_EQ(MainForm->ViewWidgets[3]->geometry().bottomRight(), MainForm->plGraphArea->rect().bottomRight());
}

// The table editors wait hidden in the Cellar, each the model's own; a click on a footer
// label opens its editor through the program's host, and the typed value reaches the range.
TEST_F(ProgramTest, TableEditorsWaitInTheCellarAndFooterClicksOpenEditors) {
  Start();
  ASSERT_TRUE(PumpUntil([this] { return Trace.Has("OpenSession"); }));
  const std::pair<QWidget*, IBottomPanelEditor*> editors[] = {
      {MainForm->findChild<TSegmEdit*>("SegmEdit1"), Main->SegmEdit1},
      {MainForm->findChild<TLimitEdit*>("LimitEdit1"), Main->LimitEdit1},
      {MainForm->findChild<TRippleLimitEdit*>("RippleLimitEdit1"), Main->RippleLimitEdit1},
      {MainForm->findChild<TLossCompenEdit*>("LossCompenEdit1"), Main->LossCompenEdit1},
  };
  for (const auto& [widget, editor] : editors) {
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(dynamic_cast<IBottomPanelEditor*>(widget), editor) << widget->objectName().toStdString();
    EXPECT_EQ(widget->parentWidget(), MainForm->Cellar);
    EXPECT_FALSE(editor->IsShown());
  }

  auto* host = dynamic_cast<TInplacedEditors*>(InplacedEditors.operator->());
  ASSERT_NE(host, nullptr);
  TViewFrame* window = MainForm->ViewWidgets[0];
  SendClickAtCentre(window->FooterLabels[lbStartValue]);
  TInplacedEdit* editor = host->Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->parentWidget(), window->Footer);
  editor->setText("1.5");
  QKeyEvent key(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, "G");
  QApplication::sendEvent(editor, &key);
  EXPECT_EQ(host->Editor(), nullptr);
  EXPECT_DOUBLE_EQ(Main->GetChannel(0)->Range->GetAxisStart(), 1.5e9);
}

}  // namespace
