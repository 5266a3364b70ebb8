#pragma once
// The soft keys' file dialogs on Qt: one non-native QFileDialog per request, run by the
// program's modal runner. The filters keep the catalogue's "description|patterns|..."
// form and are converted here; extensions match in any letter case, as on the file system
// the instrument's files come from, and "*.*" means every file.

#include <QStringList>
#include <optional>
#include <string>

#include "ui/model/keys/KeyContext.h"

class QFileDialog;

// "Segment files (*.seg)|*.seg|All files (*.*)|*.*" -> {"Segment files (*.seg)",
// "All files (*)"}: each description with its own patterns in brackets, a list of
// patterns separated by ";" or blanks, "*.*" as "*". A description without patterns
// stands alone.
QStringList QtNameFilters(const std::string& filter);

// The dialog set up as the request asks: mode, title, filters, default suffix, folder,
// file name, sizing and overwrite question.
void PrepareFileDialog(QFileDialog& dialog, const TFileDialogRequest& request);

class TQtFileDialogs : public IKeyFileDialogs {
 public:
  std::optional<std::string> Execute(const TFileDialogRequest& request) override;
};
