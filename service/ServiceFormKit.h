#pragma once
// What the factory and verification forms build their pages from: a tab whose content
// lies in a scroll box, labels and push buttons at fixed places, and a test's grid sized
// to show its whole table under whole header texts.

#include <map>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;
class TTableGrid;

struct TServicePage {
  QWidget* Page;
  QWidget* Content;
};

// The tab `name` ("ts...") with `caption` on `tabs`: a scroll box "sb..." holding the
// content "cn..." (each named by what follows "ts"), width by height. With `followFocus`
// false the box keeps its view where it is while the focus moves.
TServicePage AddServicePage(QTabWidget* tabs, const std::string& name, const std::string& caption, int width,
                            int height, bool followFocus);

// The tabs of a form by name, each added as by AddServicePage; null for a name never added.
class TServicePages {
 public:
  // The tab's page.
  QWidget* Add(QTabWidget* tabs, const std::string& name, const std::string& caption, int width, int height,
               bool followFocus);
  QWidget* Page(const std::string& name) const;
  QWidget* Content(const std::string& name) const;

 private:
  std::map<std::string, TServicePage> ByName;
};

QLabel* ServiceLabel(QWidget* parent, const std::string& name, const std::string& text, int x, int y, int w,
                     int h = 18);
// Enter stays with the form: the button is no default.
QPushButton* ServiceButton(QWidget* parent, const std::string& name, const std::string& caption, int x, int y, int w,
                           int h = 24);
// A test's title at the top of its tab, word-wrapped on two lines.
QLabel* ServiceTabTitle(QWidget* content, const std::string& name, const std::string& title, int w);

// The grid, its columns already sized, at (x, y) under a two-line header, showing its
// whole table; the content it lies on widened to reach 20 past it. Returns its bottom.
int PlaceServiceGrid(TTableGrid* grid, int x, int y);

// Widens the grid's columns (never narrows them) until each holds the lines of its title's
// last level, and each title over equal neighbours the columns under it, with `room`
// beside the text; the titles are the columns' in order, levels split by "\\", lines by ";".
void FitGridColumnsToTitles(TTableGrid& grid, const std::vector<std::string>& titles, int room);
