// The main window frame's part of the screen capture: the marker table and the splitter in
// the print palette, and the print area rendered below the date stamp.

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPainter>

#include "controls/Border.h"
#include "controls/QPainterCanvas.h"
#include "display/MarkerTable.h"
#include "ui/MainForm.h"

namespace {

TColor WindowColorOf(const QWidget* widget) {
  const QColor c = widget->palette().color(QPalette::Window);
  return RGBColor(c.red(), c.green(), c.blue());
}

// Filling is turned on because Qt otherwise leaves a child widget's Window colour unpainted.
void SetWindowColor(QWidget* widget, TColor color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

}  // namespace

std::string TMainForm::PrintStampText() const {
  const QLocale locale = QLocale::system();
  // One reading of the clock serves both halves of the text, so the date and the time cannot fall
  // on either side of midnight.
  const QDateTime now = QDateTime::currentDateTime();
  return (locale.toString(now.date(), QLocale::ShortFormat) + " " + locale.toString(now.time(), QLocale::LongFormat))
      .toStdString();
}

// Saves the looks before changing them, and so must not run twice without EndPrintAreaCapture
// between, or the print colours would be saved as the screen's. A palette that is neither grey nor
// black and white leaves the border and splitter colours alone.
void TMainForm::BeginPrintAreaCapture(TPrintPalette palette) {
  SavedPrint = TSavedPrintLook{};
  SavedPrint.TableColor = MarkerTable->OutterBorder()->Color();
  SavedPrint.SplitterColor = WindowColorOf(CellarSplitter);
  SavedPrint.SplitterFilled = CellarSplitter->autoFillBackground();
  SavedPrint.Saved = true;
  MarkerTable->BeginPrintCapture(palette == TPrintPalette::BlackWhite);
  if (palette == TPrintPalette::Gray) {
    MarkerTable->OutterBorder()->SetColor(ColorToGray(TMain::FormColor));
    SetWindowColor(CellarSplitter, ColorToGray(SavedPrint.SplitterColor));
  } else if (palette == TPrintPalette::BlackWhite) {
    MarkerTable->OutterBorder()->SetColor(RGBColor(255, 255, 255));
    SetWindowColor(CellarSplitter, RGBColor(255, 255, 255));
  }
}

void TMainForm::EndPrintAreaCapture() {
  if (!SavedPrint.Saved) return;
  MarkerTable->OutterBorder()->SetColor(SavedPrint.TableColor);
  SetWindowColor(CellarSplitter, SavedPrint.SplitterColor);
  // Comes after SetWindowColor, which always turns the filling on.
  CellarSplitter->setAutoFillBackground(SavedPrint.SplitterFilled);
  MarkerTable->EndPrintCapture();
  SavedPrint.Saved = false;
}

TScreenImage TMainForm::RenderPrintArea(bool dateStamp) {
  const std::string stamp = PrintStamp ? PrintStamp() : PrintStampText();
  TFont font;
  if (TView* first = Model.Views[0]) font = first->SubViews[0]->PanelFont();
  int band = 0;
  {
    // The band's height is needed before the image can be sized, so the stamp is measured on a
    // throwaway one-pixel image.
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    TQPainterCanvas canvas(painter);
    canvas.Font = font;
    band = PrintStampBand(canvas, stamp, dateStamp);
  }
  const int width = pnPrintArea->width();
  TScreenImage image(width, pnPrintArea->height() + band, 0xFFFFFFFFu);
  if (image.Empty()) return image;
  // Wraps the pixels of image without copying, so what is painted here lands in the returned
  // picture.
  QImage target(reinterpret_cast<uchar*>(image.Pixels.data()), image.Width, image.Height,
                static_cast<qsizetype>(image.Width) * 4, QImage::Format_RGB32);
  {
    // The block ends this painter before render() opens its own on the same image; a paint device
    // takes one painter at a time.
    QPainter painter(&target);
    if (dateStamp) {
      TQPainterCanvas canvas(painter);
      canvas.Font = font;
      DrawPrintStamp(canvas, stamp, width, band);
    }
  }
  if (OnRenderPrintArea) OnRenderPrintArea();
  // Layouts first, so the windows show the print look, not the screen's of a moment ago.
  Relayout();
  // Draws the area below the band: 600 rows under a band of 20 fill rows 20 to 619. Without the
  // panel's own background, gaps between its children stay white.
  pnPrintArea->render(&target, QPoint(0, band), QRegion(), QWidget::DrawChildren);
  return image;
}
