/*
 * Docks widgets against the edges of a parent's rectangle and gives what remains to the client
 * items. Each item is stored with its alignment and a flag choosing between its size hint and its
 * current size. When Qt calls setGeometry, the passes run top, bottom, left, right, client, each
 * docked item shrinking the shared free area for those after it. Items on the same edge stack
 * inwards in the order they were added.
 */
#include "controls/AlignLayout.h"

#include <QWidget>
#include <algorithm>

AlignLayout::AlignLayout(QWidget* parent, int padding) : QLayout(parent), FPadding(padding) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  setSizeConstraint(QLayout::SetNoConstraint);
}

AlignLayout::~AlignLayout() {
  // Deletes only the layout items; a QWidgetItem does not own its widget, which stays with its
  // parent.
  for (TEntry& e : Items) delete e.Item;
}

void AlignLayout::AddWidget(QWidget* widget, TAlign align, bool autoSize) {
  addChildWidget(widget);
  Items.push_back({new QWidgetItem(widget), align, autoSize});
  invalidate();
}

void AlignLayout::SetAlign(QWidget* widget, TAlign align, bool autoSize) {
  for (TEntry& e : Items) {
    if (e.Item->widget() == widget) {
      e.Align = align;
      e.AutoSize = autoSize;
    }
  }
  invalidate();
}

void AlignLayout::SetPadding(int padding) {
  FPadding = padding;
  invalidate();
}

// Items arriving through Qt's generic interface get alNone, which no pass in setGeometry places.
void AlignLayout::addItem(QLayoutItem* item) { Items.push_back({item, TAlign::alNone, false}); }

QLayoutItem* AlignLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? Items[static_cast<std::size_t>(index)].Item : nullptr;
}

QLayoutItem* AlignLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  // Ownership passes to the caller: once erased, the item is out of the destructor's reach.
  QLayoutItem* item = Items[static_cast<std::size_t>(index)].Item;
  Items.erase(Items.begin() + index);
  return item;
}

int AlignLayout::Extent(const TEntry& e, bool vertical) const {
  if (e.AutoSize) {
    const QSize hint = e.Item->sizeHint();
    return std::max(vertical ? hint.height() : hint.width(), 0);
  }
  // Without AutoSize the widget's present size is the setting: setGeometry hands the same extent
  // back, so it survives repeated layouts.
  const QRect current = e.Item->widget() ? e.Item->widget()->geometry() : e.Item->geometry();
  return std::max(vertical ? current.height() : current.width(), 0);
}

QSize AlignLayout::sizeHint() const {
  int width = 0, height = 0;
  for (const TEntry& e : Items) {
    if (e.Item->isEmpty()) continue;
    switch (e.Align) {
      case TAlign::alTop:
      case TAlign::alBottom:
        height += Extent(e, true);
        break;
      case TAlign::alLeft:
      case TAlign::alRight:
        width += Extent(e, false);
        break;
      default:
        break;
    }
  }
  return {width + 2 * FPadding, height + 2 * FPadding};
}

QSize AlignLayout::minimumSize() const { return {0, 0}; }

void AlignLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  // The free area as left, top, right (exclusive), bottom (exclusive).
  int left = rect.left() + FPadding, top = rect.top() + FPadding;
  // Built from width and height because QRect::right() is left + width - 1. With x 0, width 200
  // and padding 2, the free area runs from 2 to 198.
  int right = rect.left() + rect.width() - FPadding, bottom = rect.top() + rect.height() - FPadding;
  const auto place = [](QLayoutItem* item, int l, int t, int r, int b) {
    item->setGeometry(QRect(l, t, std::max(r - l, 0), std::max(b - t, 0)));
  };
  const auto pass = [&](TAlign align, auto&& each) {
    for (const TEntry& e : Items) {
      if (e.Align == align && !e.Item->isEmpty()) each(e);
    }
  };
  pass(TAlign::alTop, [&](const TEntry& e) {
    const int h = Extent(e, true);
    place(e.Item, left, top, right, top + h);
    top += h;
  });
  pass(TAlign::alBottom, [&](const TEntry& e) {
    const int h = Extent(e, true);
    place(e.Item, left, bottom - h, right, bottom);
    bottom -= h;
  });
  pass(TAlign::alLeft, [&](const TEntry& e) {
    const int w = Extent(e, false);
    place(e.Item, left, top, left + w, bottom);
    left += w;
  });
  pass(TAlign::alRight, [&](const TEntry& e) {
    const int w = Extent(e, false);
    place(e.Item, right - w, top, right, bottom);
    right -= w;
  });
  // Must come last, when the edges are final; several client items all get this same rectangle and
  // overlap.
  pass(TAlign::alClient, [&](const TEntry& e) { place(e.Item, left, top, right, bottom); });
}
