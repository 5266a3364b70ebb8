#pragma once
// The print preview: one captured picture on a page of the current printer at a chosen
// scale, with printing, page setup and a copy to the clipboard. The picture is borrowed
// only while ShowPreview or PrintNow runs. The program's previewer makes the dialog on the
// first preview; printing at once needs none.

#include <QDialog>
#include <QImage>

#include "core/MadeOnFirstUse.h"
#include "ui/model/PrintLayout.h"
#include "ui/model/PrintServices.h"

class QAction;
class QComboBox;
class QScrollArea;
class QToolButton;

class TFrameFit;

class TPreviewer : public QDialog {
 public:
  explicit TPreviewer(QWidget* parent = nullptr);

  QWidget* Panel1;
  QToolButton* SpeedButton1;  // print
  QToolButton* SpeedButton2;  // close
  QToolButton* SpeedButton3;  // page setup
  QToolButton* SpeedButton4;  // copy
  QComboBox* cbScale;
  QScrollArea* sbxMain;
  QWidget* pnlShadow;
  QWidget* pbPage;
  QAction* ActionClose;
  QAction* ActionPrintNotCaption;
  QAction* ActionPageSetup;
  QAction* ActionCopy;

  int ScaleIndex = ScaleAtStart;
  // The last page box laid out.
  TPageBox Box;

  // Returns when the preview closes (the program's end closes it).
  void ShowPreview(const TScreenImage& image);

  void LayoutPage();
  void cbScaleSelect(int index);
  // Prints the picture held on the current printer; refuses, before a job starts, a
  // picture the margins leave no room for.
  void ActionPrintNotCaptionExecute();
  void ActionPageSetupExecute();
  void ActionCopyExecute();
  // Paints the page onto `painter` as the paint box shows it.
  void PaintPage(QPainter& painter, int width, int height) const;
  bool HasPicture() const { return !Picture.isNull(); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage Picture;  // wraps the borrowed pixels
  TFrameFit* Fit = nullptr;
  void Hold(const TScreenImage& image);
};

// The previewer in the program's slot: the dialog, with the scale it keeps between
// previews, is made on the first preview and goes with the previewer.
class TDeferredPreviewer : public TPreviewerBase {
 public:
  TDeferredPreviewer();
  ~TDeferredPreviewer() override;
  TDeferredPreviewer(const TDeferredPreviewer&) = delete;
  TDeferredPreviewer& operator=(const TDeferredPreviewer&) = delete;

  void ShowPreview(const TScreenImage& image) override;
  void PrintNow(const TScreenImage& image) override;

  // The dialog, made now when no preview made it yet.
  TPreviewer& Form();
  // The dialog, or null before the first preview.
  TPreviewer* Made() const { return Dialog.Made(); }

 private:
  TMadeOnFirstUse<TPreviewer> Dialog;
};

// The picture's pixels as a QImage that borrows them.
QImage WrapScreenImage(const TScreenImage& image);
// Prints `picture` on the current printer within the page margins; refuses, before a job
// starts, a picture the margins leave no room for. Failures throw. Returns the file the
// page went to, empty when it went to paper.
std::string PrintPicture(const QImage& picture);
// Where a print that went to a file is: the path whole, on a line of its own.
std::string PrintedToFileMessage(const std::string& path);
// Tells the operator where a print that went to a file is: in a box that waits for OK, or,
// for a print nobody at the window started, in one that does not and that the next such
// print reuses.
void TellPrintedToFile(const std::string& path, bool modal);

// The picture stretched into `target` as the page shows or prints it. A reduction averages
// every source pixel into the pixels it falls on, so a stroke one pixel wide stays (lighter)
// at any scale instead of falling between the samples; an enlargement interpolates.
void DrawStretched(QPainter& painter, const QRect& target, const QImage& picture);
// The picture reduced to `size` by that averaging; unchanged when it is not a reduction.
QImage ReducedPicture(const QImage& picture, const QSize& size);
