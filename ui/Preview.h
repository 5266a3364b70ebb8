#pragma once
// The print preview: one captured picture on a page of the current printer at a chosen
// scale, with printing, page setup and a copy to the clipboard. The picture is borrowed
// only while ShowPreview or PrintNow runs.

#include <QDialog>
#include <QImage>

#include "ui/model/PrintLayout.h"
#include "ui/model/PrintServices.h"

class QAction;
class QComboBox;
class QScrollArea;
class QToolButton;

class TPreviewer : public QDialog, public TPreviewerBase {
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

  // TPreviewerBase.
  void ShowPreview(const TScreenImage& image) override;
  void PrintNow(const TScreenImage& image) override;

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
  void Hold(const TScreenImage& image);
};

// The picture's pixels as a QImage that borrows them.
QImage WrapScreenImage(const TScreenImage& image);
