// The soft keys' file dialogs on Qt, offscreen on the program's event loop: the filters
// converted from the catalogue's form, an open dialog that lists the files of every
// letter case with the first one selected in a focused list, a save dialog that returns
// the path with its extension and asks before replacing a file, and the program's end
// closing a dialog as a cancel, through the runner and the file-key procedure.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/AppContext.h"
#include "platform/QtEventLoop.h"
#include "platform/base/EventLoop.h"
#include "tests/support/FakeSoftKeys.h"
#include "tests/support/TempDir.h"
#include "tests/ui/gui/QtLoopFixture.h"
#include "ui/FileDialogs.h"
#include "ui/Modal.h"
#include "ui/model/Main.h"
#include "ui/model/keys/FileKeys.h"

namespace {

class FileDialogsTest : public QtLoopTest {
 protected:
  // A save dialog of the test folder that asks before it replaces a file.
  TFileDialogRequest SaveRequest(const std::string& filter, const std::string& extension) const {
    TFileDialogRequest request;
    request.Kind = TFileDialogKind::Save;
    request.Filter = filter;
    request.DefaultExt = extension;
    request.InitialDir = Dir.Path("");
    request.OverwritePrompt = true;
    return request;
  }
  // Runs `act` once on the first visible top-level widget of type T for which `ready`
  // holds; gives up (rejecting the dialog) after a few seconds so a fault cannot hang.
  template <class T>
  static void WhenOpen(std::function<bool(T&)> ready, std::function<void(T&)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready, act, tries] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* found = qobject_cast<T*>(window);
        if (!found || !found->isVisible()) continue;
        if (ready(*found) || ++*tries > 500) {
          poll->stop();
          poll->deleteLater();
          if (*tries > 500) {
            ADD_FAILURE() << "the dialog never got ready";
            if (auto* dialog = qobject_cast<QDialog*>(found)) dialog->reject();
            return;
          }
          act(*found);
        }
        return;
      }
    });
    poll->start();
  }

  static QAbstractItemView* FileList(QFileDialog& dialog) {
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
      if (view->objectName() == QLatin1String("listView") && view->isVisible()) return view;
      if (view->objectName() == QLatin1String("treeView") && view->isVisible()) return view;
    }
    return nullptr;
  }

  // Acts on each window of type T that is shown and for which `mine` holds, for as long as
  // it lives. The action runs queued: it meets the window inside the loop that waits for
  // its answer, whenever that window comes, however late.
  template <class T>
  class TWhenShown : public QObject {
   public:
    TWhenShown(std::function<bool(T&)> mine, std::function<void(T&)> act) : Mine(std::move(mine)), Act(std::move(act)) {
      QApplication::instance()->installEventFilter(this);
    }

   protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() != QEvent::Show || event->spontaneous()) return false;
      auto* window = qobject_cast<T*>(watched);
      if (!window || !window->isWindow() || !Mine(*window)) return false;
      QMetaObject::invokeMethod(
          this, [this, guard = QPointer<T>(window)] { if (guard) Act(*guard); }, Qt::QueuedConnection);
      return false;
    }

   private:
    std::function<bool(T&)> Mine;
    std::function<void(T&)> Act;
  };

  // Types the name into each file dialog shown and accepts it.
  static void TypeAndAccept(QFileDialog& dialog, const QString& name) {
    // Typed: selectFile leaves a focused name field alone.
    if (auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) field->setText(name);
    static_cast<QDialog&>(dialog).accept();
  }
  static bool Any(QWidget&) { return true; }

  static void Touch(const std::string& path) { std::ofstream(path) << "[Segment Sweep Data]\n"; }

  TTempDir Dir;
  TQtFileDialogs Dialogs;
};

TEST(QtNameFilters, CatalogueFiltersBecomeQtFilters) {
  const struct {
    const char* Filter;
    QStringList Expected;
  } cases[] = {
      {"Segment files (*.seg)|*.seg|All files (*.*)|*.*", {"Segment files (*.seg)", "All files (*)"}},
      {"Touchstone|*.s1p;*.s2p", {"Touchstone (*.s1p *.s2p)"}},
      {"CSV files (*.csv)|*.csv", {"CSV files (*.csv)"}},
      {"|*.lim", {"*.lim"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(QtNameFilters(c.Filter), c.Expected) << c.Filter;
}

TEST_F(FileDialogsTest, AnOpenDialogListsEveryCaseOfTheExtensionWithTheFirstFileSelected) {
  for (const char* name : {"a.seg", "b.seg", "c.seg", "D.SEG", "notes.txt"}) Touch(Dir.Path(name));
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Open;
  request.Filter = "Segment files (*.seg)|*.seg|All files (*.*)|*.*";
  request.InitialDir = Dir.Path("");
  request.NoPlacesBar = true;

  int listed = -1;
  QString current;
  bool focused = false;
  WhenOpen<QFileDialog>(
      [](QFileDialog& dialog) {
        QAbstractItemView* view = FileList(dialog);
        return view && view->currentIndex().isValid() && view->selectionModel()->isSelected(view->currentIndex());
      },
      [&](QFileDialog& dialog) {
        QAbstractItemView* view = FileList(dialog);
        const QModelIndex root = view->rootIndex();
        listed = 0;
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
          if (view->model()->index(row, 0, root).flags() & Qt::ItemIsEnabled) ++listed;
        }
        current = view->currentIndex().data().toString();
        focused = view->hasFocus() || QApplication::focusWidget() == view;
        dialog.reject();
      });
  EXPECT_EQ(Dialogs.Execute(request), std::nullopt);
  EXPECT_EQ(listed, 4);
  EXPECT_EQ(current, QStringLiteral("a.seg"));
  EXPECT_TRUE(focused);
}

TEST_F(FileDialogsTest, ASaveDialogReturnsThePathWithItsExtensionAndAsksBeforeReplacing) {
  const TFileDialogRequest request = SaveRequest("Segment files (*.seg)|*.seg|All files (*.*)|*.*", "seg");
  {
    TWhenShown<QFileDialog> typing(Any, [](QFileDialog& dialog) { TypeAndAccept(dialog, QStringLiteral("list")); });
    EXPECT_EQ(Dialogs.Execute(request), std::optional<std::string>(Dir.Path("list.seg")));
  }

  // The file exists now: the question comes, "No" keeps the dialog open, "Yes" replaces.
  Touch(Dir.Path("list.seg"));
  int questions = 0;
  // Only the save dialog's own question is answered: a box some other window left open
  // must not take the answers meant for it. Once the "No" has closed the box, the dialog
  // is accepted again, for the second question.
  TWhenShown<QMessageBox> answering(
      [](QMessageBox& box) { return qobject_cast<QFileDialog*>(box.parentWidget()) != nullptr; },
      [&questions](QMessageBox& box) {
        if (++questions == 1) {
          auto* dialog = static_cast<QDialog*>(box.parentWidget());
          QObject::connect(&box, &QObject::destroyed, dialog, [dialog] {
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
          });
          box.button(QMessageBox::No)->click();
        } else {
          box.button(QMessageBox::Yes)->click();
        }
      });
  TWhenShown<QFileDialog> typing(Any, [](QFileDialog& dialog) { TypeAndAccept(dialog, QStringLiteral("list.seg")); });
  EXPECT_EQ(Dialogs.Execute(request), std::optional<std::string>(Dir.Path("list.seg")));
  EXPECT_EQ(questions, 2);
}

// A file the save will refuse to replace is not asked about: the dialog gives its path at
// once, so the save's refusal is the operator's one box. Other files there are asked about.
TEST_F(FileDialogsTest, ASaveDialogAsksNothingAboutAFileTheSaveRefuses) {
  TFileDialogRequest request = SaveRequest("2-Port Touchstone files (*.s2p)|*.s2p|All files (*.*)|*.*", "s2p");
  std::vector<std::string> judged;
  request.RefusesReplacing = [&](const std::string& path) {
    judged.push_back(path);
    return path == Dir.Path("inuse.s2p");
  };
  Touch(Dir.Path("inuse.s2p"));
  Touch(Dir.Path("free.s2p"));
  int questions = 0;
  TWhenShown<QMessageBox> answering(
      [](QMessageBox& box) { return qobject_cast<QFileDialog*>(box.parentWidget()) != nullptr; },
      [&questions](QMessageBox& box) {
        ++questions;
        box.button(QMessageBox::Yes)->click();
      });
  {
    TWhenShown<QFileDialog> typing(Any, [](QFileDialog& dialog) { TypeAndAccept(dialog, QStringLiteral("inuse")); });
    EXPECT_EQ(Dialogs.Execute(request), std::optional<std::string>(Dir.Path("inuse.s2p")));
  }
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(judged, std::vector<std::string>{Dir.Path("inuse.s2p")});
  TWhenShown<QFileDialog> typing(Any, [](QFileDialog& dialog) { TypeAndAccept(dialog, QStringLiteral("free")); });
  EXPECT_EQ(Dialogs.Execute(request), std::optional<std::string>(Dir.Path("free.s2p")));
  EXPECT_EQ(questions, 1);
}

TEST_F(FileDialogsTest, TheProgramsEndClosesAnOpenDialogAsACancel) {
  TMain model;
  TFakeSoftKeys keys;
  KeyContext context(model, keys, TServiceMode::Full);
  context.FileDialogs = &Dialogs;
  TFileKeyRequest request;
  request.Kind = TFileDialogKind::Open;
  request.Filter = "Segment files (*.seg)|*.seg|All files (*.*)|*.*";
  request.Page = PageId::bbSegmEdit;
  request.TableEditor = TBottomEditor::Segments;
  bool acted = false;
  TWhenShown<QFileDialog> ending(Any, [this](QFileDialog&) { Loop->requestShutdown(); });
  EXPECT_FALSE(RunFileKey(context, request, [&](KeyContext&, const std::string&) { acted = true; }));
  EXPECT_FALSE(acted);
  EXPECT_EQ(keys.TopmostPage(), PageId::bbSegmEdit);
  EXPECT_TRUE(context.PageEventsAttached(PageId::bbSegmEdit));
  for (QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<QFileDialog*>(window) && window->isVisible());
  }
}

TEST_F(FileDialogsTest, TheProgramsEndClosesAPlainDialogAsACancel) {
  QDialog dialog;
  TWhenShown<QDialog> ending(Any, [this](QDialog&) { Loop->requestShutdown(); });
  EXPECT_EQ(runModal(dialog), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
