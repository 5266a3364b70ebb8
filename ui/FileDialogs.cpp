#include "ui/FileDialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <string>
#include <utility>

#include "ui/Modal.h"

namespace {

QString Trimmed(const std::string& text) { return QString::fromStdString(text).trimmed(); }

QString QtPatterns(const QString& patterns) {
  QStringList out;
  for (const QString& p : patterns.split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts)) {
    out << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
  }
  out.removeDuplicates();
  return out.join(QLatin1Char(' '));
}

// The save dialog's question before a file is replaced goes through the program's own
// runner: Qt's would open a loop of its own that the program's end cannot close. A file the
// save will refuse to replace is not asked about: the save says why instead.
class TKeyFileDialog : public QFileDialog {
 public:
  TKeyFileDialog(QWidget* parent, bool askOverwrite, std::function<bool(const std::string&)> refusesReplacing)
      : QFileDialog(parent), AskOverwrite(askOverwrite), RefusesReplacing(std::move(refusesReplacing)) {}

  void accept() override {
    if (AskOverwrite && acceptMode() == AcceptSave && !selectedFiles().isEmpty()) {
      const QFileInfo target(selectedFiles().constFirst());
      const bool refused = RefusesReplacing && RefusesReplacing(target.absoluteFilePath().toStdString());
      if (target.exists() && !target.isDir() && !refused) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        tr("%1 already exists.\nDo you want to replace it?").arg(target.fileName()),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setDefaultButton(QMessageBox::No);
        if (runModal(box) != QMessageBox::Yes) return;
      }
    }
    QFileDialog::accept();
  }

 private:
  bool AskOverwrite;
  std::function<bool(const std::string&)> RefusesReplacing;
};

// The file list focused with its first entry current and selected, once the folder has
// been read and sorted.
void FocusFirstFile(QFileDialog& dialog) {
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!model) return;
  QPointer<QFileDialog> guard(&dialog);
  QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [guard] {
    QTimer::singleShot(0, guard.data(), [guard] {
      if (!guard) return;
      QAbstractItemView* view = nullptr;
      for (QAbstractItemView* candidate : guard->findChildren<QAbstractItemView*>()) {
        const bool fileView = candidate->objectName() == QLatin1String("listView") ||
                              candidate->objectName() == QLatin1String("treeView");
        if (fileView && candidate->isVisible()) view = candidate;
      }
      if (!view || !view->model()) return;
      // The list in its shown order now, not when the model's delayed sort comes round.
      if (auto* files = guard->findChild<QFileSystemModel*>()) files->sort(0, Qt::AscendingOrder);
      const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
      if (!first.isValid()) return;
      view->setFocus(Qt::OtherFocusReason);
      view->setCurrentIndex(first);
      view->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
  });
}

}  // namespace

QStringList QtNameFilters(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    const QString patterns = i + 1 < parts.size() ? QtPatterns(parts[i + 1]) : QString();
    if (patterns.isEmpty()) {
      if (!description.isEmpty()) out << description;
      continue;
    }
    // Qt reads the patterns from the brackets at the end of the description.
    static const QRegularExpression bracketed(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    description.remove(bracketed);
    out << (description.isEmpty() ? patterns : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return out;
}

void PrepareFileDialog(QFileDialog& dialog, const TFileDialogRequest& request) {
  const bool save = request.Kind == TFileDialogKind::Save;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // The overwrite question is the dialog's own (see TKeyFileDialog), never Qt's.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (!request.Title.empty()) dialog.setWindowTitle(Trimmed(request.Title));
  // Extensions in any case: "*.seg" finds "LIST.SEG" as well.
  dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
  const QStringList filters = QtNameFilters(request.Filter);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  if (!request.DefaultExt.empty()) dialog.setDefaultSuffix(Trimmed(request.DefaultExt));
  if (!request.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(request.InitialDir));
  if (!request.FileName.empty()) dialog.selectFile(QString::fromStdString(request.FileName));
  dialog.setSizeGripEnabled(request.EnableSizing);
  if (request.NoPlacesBar) dialog.setSidebarUrls({});
  // Qt's dialog has no read-only box to hide.
}

std::optional<std::string> TQtFileDialogs::Execute(const TFileDialogRequest& request) {
  TKeyFileDialog dialog(QApplication::activeWindow(), request.Kind == TFileDialogKind::Save && request.OverwritePrompt,
                        request.RefusesReplacing);
  PrepareFileDialog(dialog, request);
  if (request.Kind == TFileDialogKind::Open) FocusFirstFile(dialog);
  if (runModal(dialog) != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return QFileInfo(chosen.constFirst()).absoluteFilePath().toStdString();
}
