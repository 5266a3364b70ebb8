/*
 * Builds the nested frames and the scroll area, keeps the paint box as large as the list needs and
 * paints the list into it. A resized view, a new font height and outside callers all go through
 * Invalidate, which measures, resizes the box and schedules a paint. The box's paint event then
 * calls back into PaintBox1Paint, which draws for the same view size and font height that were
 * measured.
 */
#include "display/MarkerTable.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <functional>

#include "controls/AlignLayout.h"
#include "controls/Border.h"
#include "controls/QPainterCanvas.h"

namespace {

constexpr TColor clGray = RGBColor(128, 128, 128);

// The scroll area: its view's size decides the box, so a resize re-measures.
class TTableScrollBox : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  std::function<void()> OnViewResize;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QScrollArea::resizeEvent(e);
    // The callback is set only at the end of the table's constructor; a resize before that
    // measures nothing.
    if (OnViewResize) OnViewResize();
  }
};

// Painted through an off-screen picture of its size, as the program's own controls are.
class TTablePaintBox : public QWidget {
 public:
  TTablePaintBox(TMarkerTable* table, QWidget* parent) : QWidget(parent), Table(table) {
    // Qt then skips erasing the background, since paintEvent covers the whole box with its
    // picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (width() <= 0 || height() <= 0) return;
    QImage image(size(), QImage::Format_RGB32);
    {
      // This painter ends with the block, so the picture is finished before it is drawn on the
      // widget.
      QPainter painter(&image);
      TQPainterCanvas canvas(painter);
      Table->PaintBox1Paint(canvas);
    }
    QPainter(this).drawImage(0, 0, image);
  }

 private:
  TMarkerTable* Table;
};

void SetShading(TBorder* border) {
  border->SetBorderLight(30);
  border->SetBorderDark(70);
}

}  // namespace

TMarkerTable::TMarkerTable(QWidget* parent) : QWidget(parent) {
  resize(width(), DesignHeight);
  auto* layout = new AlignLayout(this);
  FOutterBorder = new TBorder(this);
  SetShading(FOutterBorder);
  layout->AddWidget(FOutterBorder, TAlign::alClient);
  FInnerBorder = new TBorder(FOutterBorder);
  SetShading(FInnerBorder);
  FInnerBorder->SetBorderDirection(bdDown);
  FOutterBorder->Layout()->AddWidget(FInnerBorder, TAlign::alClient);

  auto* scroll = new TTableScrollBox(FInnerBorder);
  FScrollBox1 = scroll;
  FScrollBox1->setFrameShape(QFrame::NoFrame);
  FScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area must leave the box's size alone, as Invalidate sets it from the measured list.
  FScrollBox1->setWidgetResizable(false);
  QPalette grey = FScrollBox1->viewport()->palette();
  grey.setColor(QPalette::Window, ToQColor(clGray));
  FScrollBox1->viewport()->setPalette(grey);
  FScrollBox1->viewport()->setAutoFillBackground(true);
  FInnerBorder->Layout()->AddWidget(FScrollBox1, TAlign::alClient);

  // Made without a parent: setWidget below puts it under the viewport and takes ownership.
  FPaintBox1 = new TTablePaintBox(this, nullptr);
  FPaintBox1->resize(1, 1);
  FScrollBox1->setWidget(FPaintBox1);
  // Connected last, because Invalidate needs both the scroll area and the paint box to exist.
  scroll->OnViewResize = [this] { Invalidate(); };
}

void TMarkerTable::SetFontHeight(int pixels) {
  if (pixels == FontHeight) return;
  FontHeight = pixels;
  Invalidate();
}

void TMarkerTable::Invalidate() {
  const QSize view = FScrollBox1->viewport()->size();
  // Measuring needs a canvas but no visible output, so a one-pixel picture serves.
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter painter(&scratch);
  TQPainterCanvas canvas(painter);
  const TSize box = MarkerTableBoxSize(canvas, view.width(), view.height(), FontHeight);
  // A new box size can make the vertical scroll bar come or go, which resizes the view and leads
  // back here. Resizing only on a difference lets that end once the measured size is the present
  // one.
  if (FPaintBox1->size() != QSize(box.Width, box.Height)) FPaintBox1->resize(box.Width, box.Height);
  // Asked for even when the size stayed the same, since the list's contents may have changed.
  FPaintBox1->update();
}

void TMarkerTable::PaintBox1Paint(TCanvas& canvas) {
  if (!Prefixes) Prefixes = MarkerTablePrefixesNow();
  const QSize view = FScrollBox1->viewport()->size();
  PaintMarkerTable(canvas, view.width(), view.height(), *Prefixes, FontHeight);
}

void TMarkerTable::BeginPrintCapture(bool Plain) {
  if (!Plain) return;
  FOutterBorder->SetBorderWidthNew(0);
  FInnerBorder->SetBorderWidthNew(0);
  FOutterBorder->SetBorderFrameShow(true);
}

// Writes fixed values, width 1 and no outline, instead of restoring saved ones.
void TMarkerTable::EndPrintCapture() {
  FOutterBorder->SetBorderWidthNew(1);
  FInnerBorder->SetBorderWidthNew(1);
  FOutterBorder->SetBorderFrameShow(false);
}
