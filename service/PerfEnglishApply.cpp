/*
 * Walks the named widgets below a root and replaces their texts with those a lookup finds for the
 * names. The entry's kind selects the branch, and a cast then checks that the widget really is of
 * that class, so a mismatch changes nothing. It works on what exists at the time of the call, so
 * widgets must be built and named first.
 */
#include "service/PerfEnglishApply.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "controls/TableGrid.h"

namespace {

QString PerfQText(const std::string& text) { return QString::fromStdString(text); }

// An entry without lines gives an empty caption, which clears the widget's text rather than
// keeping the old one.
std::string CaptionOf(const TPerfEnglishText& entry) { return entry.Lines.empty() ? std::string() : entry.Lines[0]; }

void ApplyToGrid(TTableGrid& grid, const TPerfEnglishText& entry) {
  // Columns the template has beyond the grid's own are ignored.
  const int count = std::min(grid.ColCount(), static_cast<int>(entry.Columns.size()));
  // Grid columns beyond the entry's keep their present titles and strings.
  for (int c = 0; c < count; ++c) {
    const TPerfGridColumnText& column = entry.Columns[static_cast<std::size_t>(c)];
    grid.Columns[c].SetTitle(column.Title);
    grid.Columns[c].SetStrings(column.Strings);
  }
}

}  // namespace

void ApplyPerfEnglishTexts(QWidget* root, QTabWidget* tabs, const TPerfTextLookup& find) {
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    const std::string name = widget->objectName().toStdString();
    if (name.empty()) continue;
    const TPerfEnglishText* entry = find(name);
    if (!entry) continue;
    // Only a direct page of the tab widget has an index; for other widgets, or without tabs, -1
    // makes the TabSheet branch do nothing.
    const int tab = tabs ? tabs->indexOf(widget) : -1;
    switch (entry->Kind) {
      case TPerfTextKind::TabSheet:
        if (tab >= 0) tabs->setTabText(tab, PerfQText(CaptionOf(*entry)));
        break;
      case TPerfTextKind::Button:
        if (auto* button = qobject_cast<QPushButton*>(widget)) button->setText(PerfQText(CaptionOf(*entry)));
        break;
      case TPerfTextKind::CheckBox:
        if (auto* box = qobject_cast<QCheckBox*>(widget)) box->setText(PerfQText(CaptionOf(*entry)));
        break;
      case TPerfTextKind::Label:
        if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(PerfQText(CaptionOf(*entry)));
        break;
      case TPerfTextKind::RadioGroup:
        if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(PerfQText(CaptionOf(*entry)));
        break;
      case TPerfTextKind::Memo:
        if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
          QStringList lines;
          for (const std::string& line : entry->Lines) lines << PerfQText(line);
          // The whole memo is replaced, so lines it had before do not remain.
          memo->setPlainText(lines.join('\n'));
        }
        break;
      case TPerfTextKind::Grid:
        if (auto* grid = dynamic_cast<TTableGrid*>(widget)) ApplyToGrid(*grid, *entry);
        break;
    }
  }
}
