// The operator's boxes on the program's event loop: the modal runner, the one Yes/No
// question with its default button, a shutdown answering No, one notice per topic, the
// splash ended by any box, and what an exception that reached the dispatch shows.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/AppContext.h"
#include "core/Errors.h"
#include "core/Lang.h"
#include "platform/QtEventLoop.h"
#include "platform/base/ChildEnvironment.h"
#include "platform/base/EventLoop.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/ui/gui/QtLoopFixture.h"
#include "ui/Application.h"
#include "ui/Boxes.h"
#include "ui/DesktopOpener.h"
#include "ui/Intro.h"
#include "ui/Modal.h"

namespace {

using BoxesTest = BoxNotifierTest;

TEST_F(BoxesTest, TheQuestionReturnsTheButtonPressedAndOffersItsDefault) {
  struct {
    TAnswer Default;
    QMessageBox::StandardButton Pressed;
    TAnswer Answer;
  } cases[] = {{TAnswer::Yes, QMessageBox::Yes, TAnswer::Yes},
               {TAnswer::No, QMessageBox::Yes, TAnswer::Yes},
               {TAnswer::Yes, QMessageBox::No, TAnswer::No}};
  for (const auto& c : cases) {
    QMessageBox::StandardButton offered = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    WhenABoxIsOpen([&](QMessageBox& box) {
      offered = box.standardButton(box.defaultButton());
      icon = box.icon();
      caption = box.windowTitle();
      box.button(c.Pressed)->click();
    });
    EXPECT_EQ(Boxes.AskQuestion("Warning", "Go on?", TMessageIcon::Warning, c.Default), c.Answer);
    EXPECT_EQ(offered, c.Default == TAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(caption, "Warning");
  }
}

TEST_F(BoxesTest, AShutdownWhileABoxWaitsAnswersNoAndEndsTheMessage) {
  WhenABoxIsOpen([this](QMessageBox&) { Loop->requestShutdown(); });
  EXPECT_EQ(Boxes.AskQuestion("Warning", "Go on?", TMessageIcon::Warning, TAnswer::Yes), TAnswer::No);
  // Afterwards nothing waits for an answer that cannot come.
  EXPECT_EQ(Boxes.AskQuestion("Warning", "Again?", TMessageIcon::Warning, TAnswer::Yes), TAnswer::No);
  Boxes.ShowMessageBox("Error", "The disk is full", TMessageIcon::Error);
  QDialog dialog;
  EXPECT_EQ(runModal(dialog), QDialog::Rejected);
}

TEST_F(BoxesTest, TheModalRunnerReturnsTheDialogsResult) {
  QDialog dialog;
  QTimer::singleShot(10, &dialog, [&dialog] { dialog.accept(); });
  EXPECT_EQ(runModal(dialog), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  QTimer::singleShot(10, &dialog, [&dialog] { dialog.reject(); });
  EXPECT_EQ(runModal(dialog), QDialog::Rejected);
  // A message box waits for its OK.
  WhenABoxIsOpen([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
  Boxes.ShowMessageBox("Error", "The disk is full", TMessageIcon::Error);
}

// A dialog opened from another (a box from the page setup opened from the print preview)
// stands above the one it came from: linked to it for the window manager and, while open,
// in the stay-on-top layer when its owner is there, or it would open behind the preview.
TEST_F(BoxesTest, ADialogOpenedFromAnotherStandsAboveIt) {
  for (const bool ownerOnTop : {true, false}) {
    SCOPED_TRACE(ownerOnTop);
    QDialog outer(nullptr, ownerOnTop ? Qt::Tool | Qt::WindowStaysOnTopHint : Qt::Dialog);
    QDialog inner(nullptr, Qt::Tool);
    QWindow* innerOwner = nullptr;
    QWindow* boxOwner = nullptr;
    bool innerOnTop = false, boxOnTop = false, innerShown = false;
    QTimer::singleShot(0, &outer, [&] {
      QTimer::singleShot(0, &inner, [&] {
        innerShown = inner.isVisible();
        innerOwner = inner.windowHandle()->transientParent();
        innerOnTop = inner.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        WhenABoxIsOpen([&](QMessageBox& box) {
          boxOwner = box.windowHandle()->transientParent();
          boxOnTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
          box.button(QMessageBox::Ok)->click();
        });
        Boxes.ShowMessageBox("Error", "The disk is full", TMessageIcon::Error);
        inner.accept();
      });
      runModal(inner);
      outer.accept();
    });
    EXPECT_EQ(runModal(outer), QDialog::Accepted);
    EXPECT_TRUE(innerShown);
    EXPECT_EQ(innerOwner, outer.windowHandle());
    EXPECT_EQ(boxOwner, inner.windowHandle());
    EXPECT_EQ(innerOnTop, ownerOnTop);
    EXPECT_EQ(boxOnTop, ownerOnTop);
    EXPECT_FALSE(inner.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "only while it is open";
  }
}

// The notices the operator sees: the visible boxes that wait for nobody, by text.
std::multiset<std::string> VisibleNotices() {
  std::multiset<std::string> texts;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box && box->isVisible() && !box->isModal() && box->windowModality() == Qt::NonModal) {
      texts.insert(box->text().toStdString());
    }
  }
  return texts;
}

// One notice per topic, in the program's boxes and in the recording notifier the tests
// use alike: a new notice replaces the open one of its topic, even with the same text;
// other topics stay; closing a topic closes its notice only.
TEST_F(BoxesTest, ANewNoticeReplacesTheOpenOneOfItsTopicOnly) {
  const std::string load = "instrument load", bridge = "remote bridge";
  const std::string stream = "Error loading BF DSP\nFirmware image holds 65536 bytes";
  const std::string started = "Cannot start the remote-control bridge";
  const struct {
    const char* Step;
    bool Show;  // else close
    std::string Topic, Text;
    std::map<std::string, std::string> Open;
  } steps[] = {
      {"first failure", true, load, stream, {{load, stream}}},
      {"the same failure again", true, load, stream, {{load, stream}}},
      {"another topic", true, bridge, started, {{load, stream}, {bridge, started}}},
      {"a new text of the first topic", true, load, "Error loading DSP", {{load, "Error loading DSP"}, {bridge, started}}},
      {"its topic closed", false, load, "", {{bridge, started}}},
      {"closed again", false, load, "", {{bridge, started}}},
      {"shown after its close", true, load, stream, {{load, stream}, {bridge, started}}},
      {"the other closed", false, bridge, "", {{load, stream}}},
  };
  TRecordingNotifier recording;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Step);
    for (IOperatorNotifier* notifier : {static_cast<IOperatorNotifier*>(&Boxes), static_cast<IOperatorNotifier*>(&recording)}) {
      if (step.Show) {
        notifier->ShowNotice(step.Topic, step.Text);
      } else {
        notifier->CloseNotices(step.Topic);
      }
    }
    std::multiset<std::string> expected;
    for (const auto& [topic, text] : step.Open) expected.insert(text);
    EXPECT_EQ(VisibleNotices(), expected);
    EXPECT_EQ(recording.OpenNotices, step.Open);
  }
  Boxes.CloseNotices(load);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(VisibleNotices().empty());
}

// Notices open at once are all seen: each new one stands beneath the newest before it, or
// where the screen has no room a title bar's height lower and to its right. The close key takes the newest first, one per press; its repeats and its release
// close nothing more, and with no notice open it goes on to the window like any key.
TEST_F(BoxesTest, NoticesOpenAtOnceStandApartAndTheCloseKeyTakesTheNewestFirst) {
  const std::vector<std::pair<std::string, std::string>> shown = {
      {"kit 1", "Cannot read file \"CalKit01.ckd\""}, {"kit 2", "Cannot read file \"CalKit02.ckd\""},
      {"setup", "Cannot read file \"Setup.dat\""}};
  for (const auto& [topic, text] : shown) Boxes.ShowNotice(topic, text);
  std::vector<QMessageBox*> boxes;
  for (const auto& [topic, text] : shown) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(window);
      if (box && box->isVisible() && box->text().toStdString() == text) boxes.push_back(box);
    }
  }
  ASSERT_EQ(boxes.size(), 3u);
  // Beneath the one before while the screen has room, then a title bar lower and right.
  const QRect area = boxes[0]->screen()->availableGeometry();
  for (std::size_t i = 1; i < boxes.size(); ++i) {
    const QRect earlier = boxes[i - 1]->frameGeometry();
    const QRect later = boxes[i]->frameGeometry();
    EXPECT_TRUE(area.contains(later)) << i;
    if (!later.intersects(earlier)) {
      EXPECT_EQ(later.left(), earlier.left()) << i;
      EXPECT_GT(later.top(), earlier.bottom()) << i;
    } else {
      const QPoint step = later.topLeft() - earlier.topLeft();
      EXPECT_EQ(step.x(), step.y()) << i;
      EXPECT_GE(step.x(), boxes[i - 1]->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, boxes[i - 1])) << i;
    }
  }
  // A key goes to the window that holds the keyboard, not to a notice.
  QWidget window;
  window.show();
  const auto press = [&window](QEvent::Type type, int key, bool repeat = false) {
    QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
    return QApplication::sendEvent(&window, &e) && e.isAccepted();
  };
  const auto open = [] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return VisibleNotices();
  };
  EXPECT_TRUE(press(QEvent::KeyPress, NoticeCloseKey));
  EXPECT_EQ(open(), (std::multiset<std::string>{shown[0].second, shown[1].second}));
  EXPECT_TRUE(press(QEvent::KeyPress, NoticeCloseKey, true)) << "a repeat is the notice's too";
  EXPECT_TRUE(press(QEvent::KeyRelease, NoticeCloseKey));
  EXPECT_EQ(open().size(), 2u) << "a repeat and a release close nothing";
  // Another key is not the notices'.
  EXPECT_FALSE(press(QEvent::KeyPress, Qt::Key_F11));
  EXPECT_EQ(open().size(), 2u);
  // The one the operator closed with its OK is passed over.
  boxes[1]->button(QMessageBox::Ok)->click();
  EXPECT_TRUE(press(QEvent::KeyPress, NoticeCloseKey));
  EXPECT_TRUE(open().empty());
  EXPECT_FALSE(press(QEvent::KeyPress, NoticeCloseKey)) << "with none open the key is the window's";
}

// Every notice is also one line on standard error, whoever shows it on the screen or
// none: its line breaks as blanks. A notifier that writes its notices there (the
// console's) gets them once, and one that is told directly (the bridge, which writes its
// own line) is not written for.
// What the program wrote to standard error, less the offscreen platform's own lines.
std::string OurLines(const std::string& written) {
  std::string ours;
  std::size_t begin = 0;
  while (begin < written.size()) {
    std::size_t end = written.find('\n', begin);
    end = end == std::string::npos ? written.size() : end + 1;
    const std::string line = written.substr(begin, end - begin);
    if (line.rfind("This plugin does not support", 0) != 0) ours += line;
    begin = end;
  }
  return ours;
}

TEST_F(BoxesTest, EveryNoticeIsOneLineOnStandardErrorOnce) {
  const std::string text = "Error loading BF DSP\nFirmware image holds 65536 bytes";
  const std::string line = "Error loading BF DSP Firmware image holds 65536 bytes\n";
  TConsoleNotifier console;
  TRecordingNotifier recording;
  const struct {
    const char* Name;
    IOperatorNotifier* Installed;
  } cases[] = {{"the boxes", &Boxes}, {"the console", &console}, {"a recording", &recording}, {"none", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TAppContext::Instance().Attach<IOperatorNotifier>(c.Installed);
    testing::internal::CaptureStderr();
    ShowOperatorNotice("instrument load", text);
    EXPECT_EQ(OurLines(testing::internal::GetCapturedStderr()), line);
    TAppContext::Instance().Attach<IOperatorNotifier>(nullptr);
  }
  testing::internal::CaptureStderr();
  Boxes.ShowNotice("remote-control bridge", "The remote-control bridge has ended");
  EXPECT_EQ(OurLines(testing::internal::GetCapturedStderr()), "");
  EXPECT_EQ(recording.OpenNotices.at("instrument load"), text);
  Boxes.CloseNotices("instrument load");
  Boxes.CloseNotices("remote-control bridge");
}

// The splash stays on top of every window: a box opened while it shows ends it first, a
// notice as well as a box that waits for its answer.
TEST_F(BoxesTest, ABoxEndsTheSplashThatWouldHideIt) {
  const struct {
    const char* Kind;
    std::function<void(TBoxNotifier&)> Open;
  } kinds[] = {
      {"notice", [](TBoxNotifier& boxes) { boxes.ShowNotice("instrument load", "Error loading BF DSP"); }},
      {"message", [](TBoxNotifier& boxes) { boxes.ShowMessageBox("Error", "The disk is full", TMessageIcon::Error); }},
      {"question",
       [](TBoxNotifier& boxes) { boxes.AskQuestion("Warning", "Go on?", TMessageIcon::Warning, TAnswer::Yes); }},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.Kind);
    QPointer<TIntro> splash = new TIntro;
    TAppContext::Instance().Attach<TIntro>(splash.data());
    ASSERT_TRUE(splash->isVisible());
    bool splashWhileOpen = true;
    WhenABoxIsOpen([&](QMessageBox& box) {
      splashWhileOpen = !splash.isNull();
      box.close();
    });
    kind.Open(Boxes);
    // A notice returns at once: its box is answered on the loop.
    EXPECT_EQ(Loop->pumpUntil([&] { return !splashWhileOpen; }, 60000), TPumpResult::ConditionMet);
    EXPECT_FALSE(splash);
    EXPECT_FALSE(Intro);
  }
}

// A desktop without a program for the saved picture: the box names the reason and, on a
// line of its own, the whole path of the file, whatever the folder's length, in both
// languages.
TEST_F(BoxesTest, ADesktopWithoutAViewerNamesTheWholePathOfTheSavedFile) {
  TLang* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  const std::string folder = "/home/operator/.local/share/MERVAK/Kvezo/a rather long folder name/Image/";
  const struct {
    bool English;
    std::string Path, Message;
  } cases[] = {
      {true, folder + "$$temp.bmp", "No program for BMP files: saved as\n" + folder + "$$temp.bmp"},
      {false, folder + "$$temp.bmp", "Нет программы для файлов BMP: сохранено в\n" + folder + "$$temp.bmp"},
      {true, "/tmp/$$temp.BMP", "No program for BMP files: saved as\n/tmp/$$temp.BMP"},
      {false, "/data/PerformanceTest/$$temp.bmp", "Нет программы для файлов BMP: сохранено в\n/data/PerformanceTest/$$temp.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    lang->UsesEnglish = c.English;
    TQtDesktopOpener opener;
    QUrl asked;
    opener.OpenUrl = [&asked](const QUrl& url) {
      asked = url;
      return false;
    };
    std::string message;
    try {
      opener.OpenFile(c.Path);
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    EXPECT_EQ(asked.toLocalFile().toStdString(), c.Path) << "a file URL, the name literal";
    EXPECT_EQ(message, c.Message);
    QString shown;
    WhenABoxIsOpen([&](QMessageBox& box) {
      if (const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) shown = label->text();
      box.button(QMessageBox::Ok)->click();
    });
    Boxes.ShowMessageBox("Error", message, TMessageIcon::Error);
    const QStringList lines = shown.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].toStdString(), c.Path);
  }
}

// The desktop's launcher gets the file as one argument, "$$" and spaces literal, in the
// environment the user gave the program: what the program set for itself alone stays out.
// A launcher that cannot be started is a desktop without a viewer.
TEST(DesktopOpener, TheLauncherGetsTheFileAloneInTheUsersEnvironment) {
  TTempDir dir;
  ::setenv("KVEZO_TEST_OPENERS_OWN", "1", 1);
  KeepFromChildren("KVEZO_TEST_OPENERS_OWN");
  ::setenv("KVEZO_TEST_OPENERS_USER", "2", 1);
  const std::string seen = dir.Path("seen");
  const std::string launcher = dir.Path("fake-open");
  WriteBytes(launcher, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"${KVEZO_TEST_OPENERS_OWN-unset}\" "
                       "\"${KVEZO_TEST_OPENERS_USER-unset}\" > '" + seen + ".tmp'\nmv '" + seen + ".tmp' '" + seen + "'\n");
  ::chmod(launcher.c_str(), 0755);
  const std::string file = dir.Path("a folder/$$temp.bmp");

  TQtDesktopOpener opener;
  opener.Launcher = launcher;
  opener.OpenFile(file);
  while (!std::filesystem::exists(seen)) std::this_thread::yield();
  EXPECT_EQ(ReadBytes(seen), "1\n" + file + "\nunset\n2\n");

  opener.Launcher = dir.Path("no-such-launcher");
  try {
    opener.OpenFile(file);
    ADD_FAILURE() << "a launcher that cannot start opened the file";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), NoViewerMessage(file).c_str());
  }
}

TEST(ReportException, CommandErrorsAreSilentOthersShowTheirMessage) {
  TRecordingNotifier notifier;
  TAppContext::Instance().Attach<IOperatorNotifier>(&notifier);
  EXPECT_FALSE(ReportException(std::make_exception_ptr(ECommandError(205, "Invalid save type specifier"))));
  EXPECT_TRUE(notifier.Boxes.empty());
  EXPECT_TRUE(ReportException(std::make_exception_ptr(std::runtime_error("The disk is full"))));
  EXPECT_TRUE(ReportException(std::make_exception_ptr(42)));
  ASSERT_EQ(notifier.Boxes.size(), 2u);
  EXPECT_EQ(notifier.Boxes[0].Text, "The disk is full");
  EXPECT_EQ(notifier.Boxes[0].Icon, TMessageIcon::Error);
  EXPECT_EQ(notifier.Boxes[1].Text, "");
  TAppContext::Instance().Reset();
}

}  // namespace
