/*
 * Shows a captured screen image as a printed page and prints or copies it. ShowPreview borrows the
 * image's pixels for the length of the modal run; LayoutPage sizes the page and its shadow from
 * the printer's metrics and the chosen scale, and the paint box calls back into PaintPage.
 * PrintPicture does the printing for both the preview and PrintNow, and it places the picture from
 * the same metrics and margins as the painted page. It reports failure by throwing, so its callers
 * need a handler.
 */
#include "ui/Preview.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <stdexcept>

#include "controls/TranslateComponent.h"
#include "core/Lang.h"
#include "platform/OperatorNotifier.h"
#include "ui/Application.h"
#include "ui/FrameFit.h"
#include "ui/MainForm.h"
#include "ui/Modal.h"
#include "ui/PageSetup.h"
#include "ui/Printer.h"
#include "ui/model/keys/DisplayKeys.h"

namespace {

constexpr int LineIncrement = 8;

// Releases the borrowed picture whichever way the call ends.
struct TPictureHold {
  QImage& Held;
  ~TPictureHold() { Held = QImage(); }
};

class TPagePaintBox : public QWidget {
 public:
  TPagePaintBox(TPreviewer* form, QWidget* parent) : QWidget(parent), Form(form) {
    setObjectName("pbPage");
    // Qt then erases nothing before a paint, so PaintPage has to cover the whole box, which its
    // white fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    Form->PaintPage(painter, width(), height());
  }

 private:
  TPreviewer* Form;
};

TMarginsMm CurrentMargins() { return PageSetupFrm ? PageSetupFrm->Margins() : TMarginsMm{}; }

TScrollKey ScrollKeyOf(int key) {
  switch (key) {
    case Qt::Key_PageUp: return TScrollKey::PageUp;
    case Qt::Key_PageDown: return TScrollKey::PageDown;
    case Qt::Key_End: return TScrollKey::End;
    case Qt::Key_Home: return TScrollKey::Home;
    case Qt::Key_Left: return TScrollKey::Left;
    case Qt::Key_Right: return TScrollKey::Right;
    case Qt::Key_Up: return TScrollKey::Up;
    case Qt::Key_Down: return TScrollKey::Down;
    // Keys the scroll logic does not know go on to QDialog, which closes on Escape.
    default: return TScrollKey::Other;
  }
}

QToolButton* ToolButton(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(QString::fromUtf8(text));
  button->setToolTip(hint);
  return button;
}

QAction* Action(QObject* parent, const char* name, const char* caption, const char* hint) {
  auto* action = new QAction(caption, parent);
  action->setObjectName(name);
  if (hint) {
    action->setToolTip(QString::fromUtf8(hint));
    action->setStatusTip(QString::fromUtf8(hint));
  }
  return action;
}

}  // namespace

// Shares the pixels instead of copying them, so the TScreenImage must outlive the result and leave
// its buffer alone. Rows are packed at four bytes a pixel: a width of 800 gives 3200 bytes a line.
QImage WrapScreenImage(const TScreenImage& image) {
  if (image.Empty()) return QImage();
  return QImage(reinterpret_cast<const uchar*>(image.Pixels.data()), image.Width, image.Height,
                static_cast<qsizetype>(image.Width) * 4, QImage::Format_RGB32);
}

QImage ReducedPicture(const QImage& picture, const QSize& size) {
  if (picture.isNull() || size.isEmpty()) return picture;
  // Only a picture that grows or keeps its size in both directions is left as it is. One that
  // shrinks in either, say 200x50 to 100x100, is scaled to the exact size, so DrawStretched can
  // draw it without further stretching.
  if (size.width() >= picture.width() && size.height() >= picture.height()) return picture;
  // Qt's smooth scaling sums the source area behind each pixel when it reduces.
  return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void DrawStretched(QPainter& painter, const QRect& target, const QImage& picture) {
  if (picture.isNull() || target.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // A painter that shrinks an image samples a few source pixels for each target pixel and can lose
  // thin lines, so the reduction is done beforehand; enlarging is left to the painter.
  if (target.width() < picture.width() || target.height() < picture.height()) {
    painter.drawImage(target.topLeft(), ReducedPicture(picture, target.size()));
  } else {
    painter.drawImage(target, picture);
  }
  painter.restore();
}

std::string PrintedToFileMessage(const std::string& path) {
  return std::string(LangText("Printed to the file\n", "Напечатано в файл\n")) + path;
}

void TellPrintedToFile(const std::string& path, bool modal) {
  // An empty path means the job did not go to a file, and nothing is said.
  if (path.empty()) return;
  const std::string caption = LangText("Print", "Печать");
  if (modal) {
    ShowOperatorMessageBox(caption, PrintedToFileMessage(path), TMessageIcon::Information);
    return;
  }
  // At most one notice exists. Closing it deletes it and clears the QPointer, so the next print
  // makes a new one; while it is still open, its text is replaced.
  static QPointer<QMessageBox> notice;
  if (!notice) {
    notice = new QMessageBox(QMessageBox::Information, QString(), QString(), QMessageBox::Ok, MainForm.get());
    notice->setObjectName("PrintedToFile");
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::NonModal);
  }
  notice->setWindowTitle(QString::fromStdString(caption));
  notice->setText(QString::fromStdString(PrintedToFileMessage(path)));
  notice->show();
}

// Prints the picture on the current printer and returns the name of the output file. It throws if
// there is no printer, no room or the job fails; the first two are found before BeginJob, so no
// job is left open.
std::string PrintPicture(const QImage& picture) {
  IPrinter* printer = CurrentPrinter.get();
  if (!printer) throw std::runtime_error(LangText("No printer", "Нет принтера"));
  const TPicturePlace place =
      PlacePrintedPicture(printer->Metrics(), CurrentMargins(), picture.width(), picture.height());
  if (picture.isNull() || !place.Drawn) {
    throw std::runtime_error(LangText("The picture does not fit between the page margins",
                                      "Изображение не помещается между полями страницы"));
  }
  // Always throws, so code after a call to it can rely on page and painter. It may run when
  // BeginJob gave no page, so AbortJob must cope with a job that never began.
  const auto fail = [printer] {
    printer->AbortJob();
    throw std::runtime_error(std::string(LangText("Cannot print on ", "Не удалось напечатать на ")) + printer->Name());
  };
  QPaintDevice* page = printer->BeginJob();
  QPainter painter;
  if (!page || !painter.begin(page)) fail();
  DrawStretched(painter, QRect(place.Left, place.Top, place.Width, place.Height), picture);
  // The painter is ended by hand because EndJob must come after the drawing is complete, and
  // because its result shows a failure its destructor would hide.
  if (!painter.end()) fail();
  printer->EndJob();
  return printer->OutputFile();
}

TDeferredPreviewer::TDeferredPreviewer() = default;

TDeferredPreviewer::~TDeferredPreviewer() = default;

TPreviewer& TDeferredPreviewer::Form() { return Dialog.Get(); }

void TDeferredPreviewer::ShowPreview(const TScreenImage& image) { Form().ShowPreview(image); }

// Printing at once is the remote path: the operator is told without a box to press.
void TDeferredPreviewer::PrintNow(const TScreenImage& image) {
  // The wrapped picture is used only within this call, while the caller's image is alive. What
  // PrintPicture throws passes on to the caller.
  TellPrintedToFile(PrintPicture(WrapScreenImage(image)), false);
}

TPreviewer::TPreviewer(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("Previewer");
  setWindowTitle("Print Preview");
  QFont font("Kvezo Tahoma");
  font.setPixelSize(11);
  setFont(font);
  setSizeGripEnabled(true);

  ActionClose = Action(this, "ActionClose", "Close", nullptr);
  ActionPrintNotCaption = Action(this, "ActionPrintNotCaption", "", "Печать");
  ActionPageSetup = Action(this, "ActionPageSetup", "", "Настройка");
  ActionCopy = Action(this, "ActionCopy", "", "Копировать");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* bar = new QHBoxLayout(Panel1);
  // The buttons' texts are ours (their hints are the form's own and stay as they are).
  SpeedButton1 = ToolButton(Panel1, "SpeedButton1", LangText("Print", "Печать"), "Print");
  SpeedButton3 = ToolButton(Panel1, "SpeedButton3", LangText("Page Setup", "Параметры страницы"), "Page Setup");
  SpeedButton4 = ToolButton(Panel1, "SpeedButton4", LangText("Copy", "Копировать"), "Copy to Clipboard");
  cbScale = new QComboBox(Panel1);
  cbScale->setObjectName("cbScale");
  cbScale->addItems({"200%", "150%", "100%", "75%", "50%"});
  SpeedButton2 = ToolButton(Panel1, "SpeedButton2", LangText("Close", "Закрыть"), "Close");
  for (QWidget* w : {static_cast<QWidget*>(SpeedButton1), static_cast<QWidget*>(SpeedButton3),
                     static_cast<QWidget*>(SpeedButton4), static_cast<QWidget*>(cbScale),
                     static_cast<QWidget*>(SpeedButton2)}) {
    bar->addWidget(w);
  }
  bar->addStretch(1);
  layout->addWidget(Panel1);

  sbxMain = new QScrollArea(this);
  sbxMain->setObjectName("sbxMain");
  // LayoutPage sets the content's size itself, so the scroll area must not stretch it.
  sbxMain->setWidgetResizable(false);
  sbxMain->setFrameShape(QFrame::NoFrame);
  QPalette grey = sbxMain->palette();
  grey.setColor(QPalette::Window, QColor(128, 128, 128));
  sbxMain->viewport()->setPalette(grey);
  sbxMain->viewport()->setAutoFillBackground(true);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  sbxMain->setWidget(content);
  sbxMain->horizontalScrollBar()->setSingleStep(LineIncrement);
  sbxMain->verticalScrollBar()->setSingleStep(LineIncrement);
  pnlShadow = new QWidget(content);
  pnlShadow->setObjectName("pnlShadow");
  QPalette dark = pnlShadow->palette();
  dark.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
  pnlShadow->setPalette(dark);
  pnlShadow->setAutoFillBackground(true);
  pbPage = new TPagePaintBox(this, pnlShadow);
  layout->addWidget(sbxMain, 1);

  connect(SpeedButton1, &QToolButton::clicked, ActionPrintNotCaption, &QAction::trigger);
  connect(SpeedButton3, &QToolButton::clicked, ActionPageSetup, &QAction::trigger);
  connect(SpeedButton4, &QToolButton::clicked, ActionCopy, &QAction::trigger);
  connect(SpeedButton2, &QToolButton::clicked, ActionClose, &QAction::trigger);
  connect(ActionClose, &QAction::triggered, this, [this] { reject(); });
  connect(ActionPrintNotCaption, &QAction::triggered, this, [this] {
    // PrintPicture throws, and an exception must not travel through Qt's signal dispatch.
    try {
      ActionPrintNotCaptionExecute();
    } catch (...) {
      ReportException(std::current_exception());
    }
  });
  connect(ActionPageSetup, &QAction::triggered, this, [this] { ActionPageSetupExecute(); });
  connect(ActionCopy, &QAction::triggered, this, [this] { ActionCopyExecute(); });
  // activated is sent for the user's choice only, so setting the starting index below does no
  // layout.
  connect(cbScale, &QComboBox::activated, this, [this](int index) { cbScaleSelect(index); });

  // The form's creation: translated, then the two scales whose names are translated.
  TranslateComponent(this);
  // Their places matter, since the index goes to the layout as the scale: 0 is 200%, 5 the page
  // width and 6 the full page.
  cbScale->addItem(QString::fromStdString(Translated("Page Width")));
  cbScale->addItem(QString::fromStdString(Translated("Full Page")));
  cbScale->setCurrentIndex(ScaleAtStart);
  resize(640, 480);
  // The preview covers the main window's client area, its own frame inside the screen's
  // work area: over a full-screen window the title bar would go above the screen's edge or
  // the frame below it.
  Fit = new TFrameFit(
      *this,
      [this](const QMargins& frame, const QRect& work) {
        const QWidget* main = MainForm.get();
        if (!main) return geometry();
        return ToQRect(WindowedPlacement(ToRect(main->geometry()), ToFrame(frame), ToRect(work)));
      },
      MainForm.get());
}

void TPreviewer::Hold(const TScreenImage& image) { Picture = WrapScreenImage(image); }

void TPreviewer::ShowPreview(const TScreenImage& image) {
  Hold(image);
  // runModal returns only when the preview is over, and then the picture is dropped, also on an
  // exception, so no pointer into the caller's image remains.
  TPictureHold hold{Picture};
  // Placed first, because the layout depends on the size of the viewport.
  Fit->Place();
  LayoutPage();
  runModal(*this);
}

void TPreviewer::LayoutPage() {
  pnlShadow->hide();
  sbxMain->horizontalScrollBar()->setValue(0);
  sbxMain->verticalScrollBar()->setValue(0);
  const TPrinterMetrics metrics = CurrentPrinter ? CurrentPrinter->Metrics() : TPrinterMetrics{};
  const QSize client = sbxMain->viewport()->size();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sbxMain);
  // The leading :: picks the free function; the plain name would find this method.
  Box = ::LayoutPage(metrics, ScaleIndex, sbxMain->width(), client.width(), client.height(), bar);
  const bool printable = metrics.Usable();
  // Both are set because the button is tied to the action only through its click.
  ActionPrintNotCaption->setEnabled(printable);
  SpeedButton1->setEnabled(printable);
  if (!Box.Laid) {
    sbxMain->widget()->resize(client);
    return;
  }
  sbxMain->widget()->resize(std::max(Box.HorzRange, client.width()), std::max(Box.VertRange, client.height()));
  pnlShadow->setGeometry(Box.Left, Box.Top, Box.Width, Box.Height);
  // The page leaves 4 pixels of the dark panel bare at the right and the bottom, which make its
  // shadow.
  pbPage->setGeometry(0, 0, Box.Width - 4, Box.Height - 4);
  pnlShadow->show();
  // Margins may have changed without the page's size, and then nothing else would repaint it.
  pbPage->update();
}

void TPreviewer::cbScaleSelect(int index) {
  ScaleIndex = index;
  LayoutPage();
}

void TPreviewer::PaintPage(QPainter& painter, int width, int height) const {
  painter.fillRect(0, 0, width, height, Qt::white);
  if (Picture.isNull() || !CurrentPrinter) return;
  const TPicturePlace place =
      PlacePreviewPicture(CurrentPrinter->Metrics(), CurrentMargins(), width, height, Picture.width(),
                          Picture.height(), pbPage->logicalDpiX(), pbPage->logicalDpiY());
  if (!place.Drawn) return;
  DrawStretched(painter, QRect(place.Left, place.Top, place.Width, place.Height), Picture);
}

void TPreviewer::ActionPrintNotCaptionExecute() { TellPrintedToFile(PrintPicture(Picture), true); }

void TPreviewer::ActionPageSetupExecute() {
  if (PageSetupFrm) runModal(*PageSetupFrm);
  // Laid out again whatever the answer, since the dialog can change the printer before it closes.
  LayoutPage();
}

void TPreviewer::ActionCopyExecute() {
  try {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw std::runtime_error(LangText("No clipboard", "Нет буфера обмена"));
    // A deep copy, because the clipboard keeps the image after the borrowed pixels are gone.
    clipboard->setImage(Picture.copy());
  } catch (...) {
    ReportException(std::current_exception());
  }
}

void TPreviewer::keyPressEvent(QKeyEvent* event) {
  const TScrollKey key = ScrollKeyOf(event->key());
  if (key == TScrollKey::Other) {
    QDialog::keyPressEvent(event);
    return;
  }
  QScrollBar* horz = sbxMain->horizontalScrollBar();
  QScrollBar* vert = sbxMain->verticalScrollBar();
  TScrollState s;
  s.Horz = horz->value();
  s.Vert = vert->value();
  s.HorzRange = Box.HorzRange;
  s.VertRange = Box.VertRange;
  s.ClientWidth = sbxMain->viewport()->width();
  s.ClientHeight = sbxMain->viewport()->height();
  // One step serves both directions, as both bars are given LineIncrement.
  s.Increment = vert->singleStep();
  s = ScrollKeyDown(s, key, (event->modifiers() & Qt::ControlModifier) != 0);
  horz->setValue(s.Horz);
  vert->setValue(s.Vert);
  event->accept();
}

void TPreviewer::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // A new size changes the fitted scales, and the page is scrolled back to its top left corner.
  LayoutPage();
}
