#pragma once
// Places a widget's children by edge, the way the panels of the original forms stacked
// them: inside a padding, top children from the top down in the order added, bottom
// children from the bottom up, then left and right children between those (each edge's
// first child outermost), client children in what is left. Hidden children take no
// space; a child may take its size from its size hint; children without an edge stay
// where they were placed.

#include <QLayout>
#include <vector>

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class AlignLayout : public QLayout {
 public:
  explicit AlignLayout(QWidget* parent = nullptr, int padding = 0);
  ~AlignLayout() override;

  // Adds a child on an edge; with autoSize its extent across the edge is its size hint's,
  // else its current width or height.
  void AddWidget(QWidget* widget, TAlign align, bool autoSize = false);
  // Moves a child already added to another edge.
  void SetAlign(QWidget* widget, TAlign align, bool autoSize = false);
  int Padding() const { return FPadding; }
  void SetPadding(int padding);

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(Items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct TEntry {
    QLayoutItem* Item;
    TAlign Align;
    bool AutoSize;
  };
  int Extent(const TEntry& e, bool vertical) const;
  std::vector<TEntry> Items;
  int FPadding;
};
