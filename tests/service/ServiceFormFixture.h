#pragma once
// The service protocol forms offscreen: a data root in a temporary folder, the Qt loop and
// a recording notifier in the context, English installed when a form should read it, and
// the look-ups, clicks and waits of their suites. The suites make the form themselves.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/Lang.h"
#include "platform/DesktopOpener.h"
#include "platform/QtEventLoop.h"
#include "tests/support/RecordingNotifier.h"
#include "tests/support/TempDir.h"

// What a form handed to the desktop.
class TServiceFormOpener : public IDesktopOpener {
 public:
  void OpenFile(const std::string& path) override { Opened.push_back(path); }
  std::vector<std::string> Opened;
};

// Runs `act` from the loop once the widget `shown()` gives is up, looking every 10 ms.
template <class TShown>
void WhenVisible(IEventLoop& loop, TShown shown, std::function<void()> act) {
  loop.startTimer(10, false, [&loop, shown, act] {
    if (shown()->isVisible()) {
      act();
    } else {
      WhenVisible(loop, shown, act);
    }
  });
}

template <class TForm>
class TServiceFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataRoot(Dir.Path("data"));
    Loop = MakeQtEventLoop();
    TAppContext& context = TAppContext::Instance();
    context.Attach<IEventLoop>(Loop.get());
    context.Attach<IOperatorNotifier>(&Notifier);
  }
  void TearDown() override {
    Form.reset();
    ResetDataRoot();
  }
  // The forms read the interface language once, when they are made.
  static void UseLanguage(bool english) {
    if (!english) return;
    auto lang = std::make_unique<TLang>();
    lang->UsesEnglish = 1;
    TAppContext::Instance().Install(std::move(lang));
  }
  template <class T>
  T* Child(const char* name) const {
    T* child = Form->template findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // A label's, button's, line edit's or check box's text, or a memo's first line.
  std::string Text(const char* name) const {
    if (auto* label = Form->template findChild<QLabel*>(name)) return label->text().toStdString();
    if (auto* button = Form->template findChild<QPushButton*>(name)) return button->text().toStdString();
    if (auto* edit = Form->template findChild<QLineEdit*>(name)) return edit->text().toStdString();
    if (auto* box = Form->template findChild<QCheckBox*>(name)) return box->text().toStdString();
    if (auto* memo = Form->template findChild<QPlainTextEdit*>(name))
      return memo->toPlainText().split('\n').value(0).toStdString();
    ADD_FAILURE() << "no control " << name;
    return {};
  }
  // A panel as printed: a bitmap at `path` of the panel's size.
  static void ExpectBitmapOf(const std::string& path, const QWidget& panel) {
    const std::string bmp = ReadBytes(path);
    ASSERT_GT(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    const auto le32 = [&bmp](std::size_t at) {
      return static_cast<int>(static_cast<unsigned char>(bmp[at]) | static_cast<unsigned char>(bmp[at + 1]) << 8 |
                              static_cast<unsigned char>(bmp[at + 2]) << 16);
    };
    EXPECT_EQ(le32(18), panel.width());
    EXPECT_EQ(le32(22), panel.height());
  }
  std::string Current() const { return Form->PageControl1->currentWidget()->objectName().toStdString(); }
  void Click(const char* name) { QTest::mouseClick(Child<QPushButton>(name), Qt::LeftButton); }
  // Runs `act` from the loop once the form is up and modal.
  void WhenShown(std::function<void()> act) {
    WhenVisible(*Loop, [this] { return Form.get(); }, std::move(act));
  }

  TTempDir Dir;
  std::unique_ptr<IEventLoop> Loop;
  TRecordingNotifier Notifier;
  std::string Serial = "AB12CD34";
  std::unique_ptr<TForm> Form;
};
