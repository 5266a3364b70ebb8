/*
 * Builds the tabs, labels, buttons and grids of the service forms at fixed pixel positions.
 * TServicePages creates tabs through AddServicePage and keeps their pointers by name, so that a
 * form can find the content widget to place controls on. For a grid, FitGridColumnsToTitles has to
 * run before PlaceServiceGrid, which takes the grid's width from the columns as they then stand.
 */
#include "service/ServiceFormKit.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/ScrollBox2.h"
#include "controls/TableGrid.h"
#include "controls/model/TableGridText.h"

TServicePage AddServicePage(QTabWidget* tabs, const std::string& name, const std::string& caption, int width,
                            int height, bool followFocus) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromStdString(name));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new TScrollBox2(page);
  // The first two characters are dropped whatever they are; substr throws std::out_of_range for a
  // name shorter than that.
  scroll->setObjectName(QString::fromStdString("sb" + name.substr(2)));
  // The content keeps the width and height given here, and PlaceServiceGrid may widen it later.
  scroll->setWidgetResizable(false);
  scroll->SetAutoScrollInViewEnabled(followFocus);
  auto* content = new QWidget;
  content->setObjectName(QString::fromStdString("cn" + name.substr(2)));
  content->resize(width, height);
  scroll->setWidget(content);
  layout->addWidget(scroll);
  tabs->addTab(page, QString::fromStdString(caption));
  return {page, content};
}

QWidget* TServicePages::Add(QTabWidget* tabs, const std::string& name, const std::string& caption, int width,
                            int height, bool followFocus) {
  const TServicePage page = AddServicePage(tabs, name, caption, width, height, followFocus);
  // A name added twice keeps only the newer pointers here, while both tabs stay on the tab widget.
  ByName[name] = page;
  return page.Page;
}

QWidget* TServicePages::Page(const std::string& name) const {
  const auto it = ByName.find(name);
  return it == ByName.end() ? nullptr : it->second.Page;
}

QWidget* TServicePages::Content(const std::string& name) const {
  const auto it = ByName.find(name);
  return it == ByName.end() ? nullptr : it->second.Content;
}

QLabel* ServiceLabel(QWidget* parent, const std::string& name, const std::string& text, int x, int y, int w, int h) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setObjectName(QString::fromStdString(name));
  label->setGeometry(x, y, w, h);
  return label;
}

QPushButton* ServiceButton(QWidget* parent, const std::string& name, const std::string& caption, int x, int y, int w,
                           int h) {
  auto* button = new QPushButton(QString::fromStdString(caption), parent);
  button->setObjectName(QString::fromStdString(name));
  button->setGeometry(x, y, w, h);
  button->setAutoDefault(false);
  return button;
}

QLabel* ServiceTabTitle(QWidget* content, const std::string& name, const std::string& title, int w) {
  QLabel* label = ServiceLabel(content, name, title, 10, 10, w, 40);
  label->setWordWrap(true);
  return label;
}

int PlaceServiceGrid(TTableGrid* grid, int x, int y) {
  grid->SetHeaderLine(2);
  // Two header rows are added to the grid's own rows: 5 rows of 18 pixels give (2 + 5) * 18 + 6 =
  // 132, so a grid placed at y = 60 returns 192.
  const int height = (2 + grid->RowCount()) * grid->DefRowHeight() + 6;
  grid->setGeometry(x, y, grid->TotalWidth() + 4, height);
  // The tab's scroll box reaches past the grid's right edge.
  if (QWidget* content = grid->parentWidget(); content && content->width() < grid->geometry().right() + 20)
    content->resize(grid->geometry().right() + 20, content->height());
  return y + height;
}

void FitGridColumnsToTitles(TTableGrid& grid, const std::vector<std::string>& titles, int room) {
  // Surplus titles, or columns without a title, are left alone.
  const int shown = std::min(grid.ColCount(), static_cast<int>(titles.size()));
  const auto widen = [&grid](int col, int width) {
    if (width > grid.Columns[col].Width()) grid.Columns[col].SetWidth(width);
  };
  std::vector<std::vector<std::string>> levels(static_cast<std::size_t>(shown));
  for (int c = 0; c < shown; ++c) {
    levels[static_cast<std::size_t>(c)] = SplitAt(titles[static_cast<std::size_t>(c)], '\\');
    // Each line of the last level is measured by itself, so the longest line sets the column's
    // width, not the sum of the lines.
    for (const std::string& line : SplitAt(levels[static_cast<std::size_t>(c)].back(), ';'))
      widen(c, grid.HeaderTextWidth(line) + room);
  }
  // Goes from the top level down, handling at each depth the titles that have a further level
  // below it, and ends at the first depth where none has. Columns only grow, so a group that
  // already fits still fits after later passes.
  for (std::size_t depth = 0;; ++depth) {
    bool deeper = false;
    for (int first = 0; first < shown;) {
      const auto& own = levels[static_cast<std::size_t>(first)];
      int last = first + 1;
      if (own.size() > depth + 1) {
        deeper = true;
        // Neighbours share a title only if their whole path down to this depth is equal: "A\X\1"
        // and "B\X\2" stay apart at X because their parents differ. The size test comes first so
        // that the comparison cannot read past the neighbour's levels.
        while (last < shown && levels[static_cast<std::size_t>(last)].size() > depth + 1 &&
               std::equal(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(depth) + 1,
                          levels[static_cast<std::size_t>(last)].begin()))
          ++last;
        int total = 0;
        for (int c = first; c < last; ++c) total += grid.Columns[c].Width();
        const int need = grid.HeaderTextWidth(own[depth]) + room;
        if (need > total) {
          const int span = last - first;
          // The shortfall is split evenly and rounded up, so the group never ends up too narrow:
          // need 100 over three columns totalling 90 adds (10 + 2) / 3 = 4 to each, giving 102.
          for (int c = first; c < last; ++c) widen(c, grid.Columns[c].Width() + (need - total + span - 1) / span);
        }
      }
      first = last;
    }
    if (!deeper) break;
  }
}
