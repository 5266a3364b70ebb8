// Screen capture and printing in the whole program on the offscreen platform: the captured
// picture's size and stamp band, the restore after a failed render, image files, direct
// printing on a fake printer and on the PDF printer, the page setup's margin check, and a
// shutdown while the preview is open.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/Border.h"
#include "core/DataFolders.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "display/MarkerTable.h"
#include "display/model/DisplayProperties.h"
#include "platform/RecordingCanvas.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/ProgramFixture.h"
#include "ui/Application.h"
#include "ui/FrameFit.h"
#include "ui/MainForm.h"
#include "ui/PageSetup.h"
#include "ui/Preview.h"
#include "ui/Printer.h"

namespace {

// A printer whose page is a picture: 4800 x 6800 dots at 600 dpi, 203 x 287 mm, with an
// unprintable border of 100 dots.
class TFakePrinter : public IPrinter {
 public:
  std::string Name() const override { return "Fake"; }
  TPrinterMetrics Metrics() const override { return Page; }
  bool Landscape() const override { return IsLandscape; }
  void SetLandscape(bool on) override { IsLandscape = on; }
  QPaintDevice* BeginJob() override {
    ++Jobs;
    Sheet = QImage(Page.PageWidth, Page.PageHeight, QImage::Format_Grayscale8);
    Sheet.fill(Qt::white);
    return &Sheet;
  }
  void EndJob() override { ++Ends; }
  void AbortJob() override {}

  // The smallest rectangle holding every non-white dot of the sheet.
  QRect Inked() const {
    int left = Sheet.width(), top = Sheet.height(), right = -1, bottom = -1;
    for (int y = 0; y < Sheet.height(); ++y) {
      const uchar* row = Sheet.constScanLine(y);
      for (int x = 0; x < Sheet.width(); ++x) {
        if (row[x] == 255) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
  }

  TPrinterMetrics Page{4800, 6800, 600, 600, 203, 287, 100, 100};
  bool IsLandscape = false;
  QImage Sheet;
  int Jobs = 0;
  int Ends = 0;
};

// The temporary files of saves in `folder`, by name.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".kvezo-", 0) == 0 || name.find(".tmp") != std::string::npos) names.push_back(name);
  }
  return names;
}

// A PDF from its header to its end-of-file mark.
bool WholePdf(const std::string& bytes) {
  const std::size_t end = bytes.rfind("%%EOF");
  return bytes.rfind("%PDF-", 0) == 0 && end != std::string::npos && end + 7 >= bytes.size();
}

// One job of one page filled with `color`.
void PrintPage(IPrinter& printer, Qt::GlobalColor color) {
  QPaintDevice* page = printer.BeginJob();
  QPainter painter(page);
  painter.fillRect(QRect(0, 0, 300, 200), color);
  painter.end();
  printer.EndJob();
}

class PrintingTest : public ProgramTest {
 protected:
  void StartWithPrinter(std::unique_ptr<IPrinter> printer) {
    TAppContext::Instance().Install<IPrinter>(std::move(printer));
    Start();
    ASSERT_TRUE(PumpUntil([] { return MainForm && Main->Panel(TStatusPanel::Ready).Text != ""; }));
    MainForm->PrintStamp = [] { return std::string("13.12.2026 07:00:00"); };
  }
  void StartTwoChannels() {
    auto fake = std::make_unique<TFakePrinter>();
    Printer = fake.get();
    StartWithPrinter(std::move(fake));
    Main->SetChannelLayout(1);
    ASSERT_EQ(Main->ChannelCount, 2);
    MainForm->Relayout();
  }
  TFakePrinter* Printer = nullptr;
};

TEST(PrintStamp, SitsAtTheTopRightOfTheBandWhichIsItsTextHeightPlusTwo) {
  TRecordingCanvas canvas(6, 13);
  EXPECT_EQ(PrintStampBand(canvas, "13.12.2026 07:00:00", true), 15);
  EXPECT_EQ(PrintStampBand(canvas, "13.12.2026 07:00:00", false), 0);
  DrawPrintStamp(canvas, "13.12.2026 07:00:00", 500, 15);
  const auto texts = canvas.RecordsOf(TCanvasOp::TextOut);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].Text, "13.12.2026 07:00:00");
  EXPECT_EQ(texts[0].Rect.Left, 500 - 19 * 6);
  EXPECT_EQ(texts[0].Rect.Top, 0);
  EXPECT_EQ(texts[0].Font.Color, RGBColor(0, 0, 0));
}

// A captured screen drawn on the page at the preview's scales: every one-pixel dark stroke
// of the picture (the strokes of its digits) stays on the page, lighter when reduced, and
// the white between strokes stays white where they are three pixels apart. Sampling the picture instead of averaging it loses
// every fourth or fifth pixel column at 100 %.
TEST(PagePicture, KeepsEveryOnePixelStrokeAtEveryScale) {
  constexpr TPrinterMetrics Page{4800, 6800, 600, 600, 203, 287, 100, 100};
  constexpr int Width = 800, Height = 650, Pitch = 9;
  QImage picture(Width, Height, QImage::Format_RGB32);
  picture.fill(Qt::white);
  // Upright strokes on the left half, level ones on the right.
  for (int x = 3; x < Width / 2; x += Pitch)
    for (int y = 0; y < Height; ++y) picture.setPixel(x, y, qRgb(0, 0, 0));
  for (int y = 3; y < Height; y += Pitch)
    for (int x = Width / 2; x < Width; ++x) picture.setPixel(x, y, qRgb(0, 0, 0));
  // The paint box of the page at 200 %, 100 % and 50 %, and one a third the 100 % size.
  const QSize boxes[] = {{1532, 2167}, {764, 1081}, {380, 538}, {254, 360}};
  for (const QSize& box : boxes) {
    SCOPED_TRACE(box.width());
    const TPicturePlace place = PlacePreviewPicture(Page, {}, box.width(), box.height(), Width, Height, 96, 96);
    ASSERT_TRUE(place.Drawn);
    QImage page(box, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
      QPainter painter(&page);
      DrawStretched(painter, QRect(place.Left, place.Top, place.Width, place.Height), picture);
    }
    const double kx = static_cast<double>(place.Width) / Width, ky = static_cast<double>(place.Height) / Height;
    const int dark = static_cast<int>(255 - 0.5 * 255 * std::min(1.0, std::min(kx, ky)));
    const auto grey = [&page](int x, int y) { return qGray(page.pixel(x, y)); };
    // The darkest page pixel where source span [from, from + 1) falls, across or down.
    const auto darkest = [&](int from, bool across, int at) {
      const double k = across ? kx : ky;
      const int origin = across ? place.Left : place.Top;
      const int first = origin + static_cast<int>(std::floor(from * k));
      const int last = origin + std::max(first - origin, static_cast<int>(std::ceil((from + 1) * k)) - 1);
      int least = 255;
      for (int d = first; d <= last; ++d) least = std::min(least, across ? grey(d, at) : grey(at, d));
      return least;
    };
    const int row = place.Top + place.Height / 2, column = place.Left + place.Width * 3 / 4;
    for (int x = 3; x < Width / 2; x += Pitch) {
      EXPECT_LE(darkest(x, true, row), dark) << "upright stroke " << x;
      if (kx * Pitch >= 3) {
        EXPECT_GE(darkest(x + Pitch / 2, true, row), 230) << "white after " << x;
      }
    }
    for (int y = 3; y < Height; y += Pitch) {
      EXPECT_LE(darkest(y, false, column), dark) << "level stroke " << y;
      if (ky * Pitch >= 3 && y + Pitch / 2 < Height) {
        EXPECT_GE(darkest(y + Pitch / 2, false, column), 230) << "white below " << y;
      }
    }
  }
}

TEST(PrintedToFile, TheMessageNamesTheWholePathOnALineOfItsOwnInBothLanguages) {
  TLang* lang = TAppContext::Instance().Install(std::make_unique<TLang>());
  const std::string path = "/home/operator/Kvezo data/Image/Print.pdf";
  lang->UsesEnglish = true;
  EXPECT_EQ(PrintedToFileMessage(path), "Printed to the file\n" + path);
  lang->UsesEnglish = false;
  EXPECT_EQ(PrintedToFileMessage(path), "Напечатано в файл\n" + path);
}

TEST(DeferredPrinter, AsksForThePrinterOnceOnItsFirstUseAndPassesEveryCallOn) {
  int made = 0;
  TFakePrinter* fake = nullptr;
  std::unique_ptr<IPrinter> printer = MakeDeferredPrinter([&] {
    ++made;
    auto own = std::make_unique<TFakePrinter>();
    fake = own.get();
    return own;
  });
  EXPECT_EQ(made, 0);
  EXPECT_EQ(printer->Name(), "Fake");
  EXPECT_EQ(printer->Metrics().PageWidth, 4800);
  printer->SetLandscape(true);
  EXPECT_TRUE(printer->Landscape());
  EXPECT_TRUE(fake->IsLandscape);
  EXPECT_EQ(printer->BeginJob(), &fake->Sheet);
  printer->EndJob();
  EXPECT_EQ(fake->Jobs, 1);
  EXPECT_EQ(fake->Ends, 1);
  EXPECT_EQ(printer->QtPrinter(), nullptr);
  EXPECT_EQ(made, 1);
}

TEST_F(PrintingTest, TheCaptureIsThePrintAreaBelowTheStampBand) {
  StartTwoChannels();
  const int width = MainForm->pnPrintArea->width();
  const int height = MainForm->pnPrintArea->height();
  ASSERT_GT(width, 0);
  Main->SetPrintDateTime(false);
  const TScreenImage plain = Main->CaptureScreenBitmap();
  EXPECT_EQ(plain.Width, width);
  EXPECT_EQ(plain.Height, height);
  Main->SetPrintDateTime(true);
  const TScreenImage stamped = Main->CaptureScreenBitmap();
  EXPECT_EQ(stamped.Width, width);
  const int band = stamped.Height - height;
  EXPECT_GT(band, 2);
  // The band is white but for the stamp, which ends at the right edge.
  EXPECT_EQ(stamped.Pixel(0, 0) & 0xFFFFFFu, 0xFFFFFFu);
  bool inkNearRight = false;
  for (int y = 0; y < band; ++y)
    for (int x = width - 12; x < width; ++x) inkNearRight |= (stamped.Pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
  EXPECT_TRUE(inkNearRight);
  // Black and white: the channel windows are white where the screen shows their colour.
  Main->SetPrintColorText("BW");
  const TScreenImage bw = Main->CaptureScreenBitmap();
  TViewFrame* first = MainForm->ViewWidgets[0];
  const QPoint corner = first->mapTo(MainForm->pnPrintArea, QPoint(first->width() - 1, first->height() / 2));
  EXPECT_EQ(bw.Pixel(corner.x() - 1, corner.y() + band) & 0xFFFFFFu, 0xFFFFFFu);
  SaveGrabForPeople(WrapScreenImage(stamped), "print-capture-stamped");
  SaveGrabForPeople(WrapScreenImage(bw), "print-capture-bw");
}

TEST_F(PrintingTest, AFailedRenderLeavesTheScreenAsItWasAndReachesTheCaller) {
  StartTwoChannels();
  Main->SetPrintColorText("BW");
  TView& view = *Main->Views[1];
  std::array<bool, BadgeCount> badges{};
  for (int b = 0; b < BadgeCount; ++b) badges[static_cast<std::size_t>(b)] = view.Badges[static_cast<std::size_t>(b)].Visible;
  const TColor color0 = Main->Views[0]->Color;
  const TColor bkgnd = DisplayProperties->BkgndColor;
  const int width = DisplayProperties->TraceWidth;
  const TColor table = MainForm->MarkerTable->OutterBorder()->Color();
  const bool invert = DisplayProperties->InvertColor;
  MainForm->OnRenderPrintArea = [] { throw std::runtime_error("render failed"); };
  EXPECT_THROW((void)Main->CaptureScreenBitmap(), std::runtime_error);
  EXPECT_EQ(Main->Views[0]->Color, color0);
  EXPECT_FALSE(Main->Views[0]->PrintMode);
  EXPECT_FALSE(view.PrintMode);
  for (int b = 0; b < BadgeCount; ++b) EXPECT_EQ(view.Badges[static_cast<std::size_t>(b)].Visible, badges[static_cast<std::size_t>(b)]);
  EXPECT_TRUE(view.SweepVisible);
  EXPECT_EQ(view.OuterBorderWidth, 1);
  EXPECT_EQ(DisplayProperties->BkgndColor, bkgnd);
  EXPECT_EQ(DisplayProperties->TraceWidth, width);
  EXPECT_EQ(DisplayProperties->InvertColor, invert);
  EXPECT_EQ(MainForm->MarkerTable->OutterBorder()->Color(), table);
  EXPECT_EQ(MainForm->MarkerTable->OutterBorder()->BorderWidthNew(), 1);
}

TEST_F(PrintingTest, ImageFilesAreBmpOrPngByTheirExtension) {
  StartTwoChannels();
  Main->SetPrintDateTime(false);
  std::string name = "scope";
  Main->SaveScreenImage(name);
  EXPECT_EQ(name, GetImageFolder(false) + "scope.bmp");
  const std::string bmp = ReadBytes(name);
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);
  const QImage fromBmp(QString::fromStdString(name), "BMP");

  std::string png = "plot.pNg";
  Main->SaveScreenImage(png);
  EXPECT_EQ(png, GetImageFolder(false) + "plot.pNg");
  const std::string bytes = ReadBytes(png);
  ASSERT_GT(bytes.size(), 45u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  EXPECT_EQ(bytes.substr(bytes.find("IDAT") + 4, 2), "\x78\xDA");
  const QImage fromPng(QString::fromStdString(png), "PNG");
  ASSERT_FALSE(fromPng.isNull());
  EXPECT_EQ(fromPng.convertToFormat(QImage::Format_RGB32), fromBmp.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(fromPng.width(), MainForm->pnPrintArea->width());

  // A name with a folder: the folder is made, relative to the working folder.
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Root);
  std::string sub = "sub/x.png";
  Main->SaveScreenImage(sub);
  std::filesystem::current_path(here);
  EXPECT_EQ(sub, "sub/x.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(Dir.Root / "sub" / "x.png"));
}

TEST_F(PrintingTest, AFailedImageWriteKeepsTheOldFileAndReachesTheBox) {
  StartTwoChannels();
  const std::string path = GetImageFolder(true) + "keep.bmp";
  WriteBytes(path, "old picture");
  for (TFileStep failing : {TFileStep::Write, TFileStep::Rename}) {
    auto faults = std::make_unique<TFileFaults>();
    faults->Inject = [failing](TFileStep step, const std::string&) { return step == failing ? ENOSPC : 0; };
    TAppContext::Instance().Install(std::move(faults));
    std::string name = "keep";
    try {
      Main->SaveScreenImage(name);
      FAIL() << "the write did not fail";
    } catch (const EFileError&) {
      ReportException(std::current_exception());
    }
    EXPECT_EQ(ReadBytes(path), "old picture");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(GetImageFolder(false)))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"keep.bmp"});
    ASSERT_FALSE(Notifier.Boxes.empty());
    EXPECT_NE(Notifier.Boxes.back().Text.find("keep.bmp"), std::string::npos);
    EXPECT_EQ(Notifier.Boxes.back().Icon, TMessageIcon::Error);
  }
}

TEST_F(PrintingTest, DirectPrintFillsTheMarginBoxAndRefusesWhatCannotPrint) {
  StartTwoChannels();
  TPreviewerBase& preview = *Previewer;
  struct Case {
    int Width, Height;
    QRect Expected;
  } cases[] = {{800, 650, QRect(472, 472, 3856, 3133)}, {600, 2000, QRect(472, 472, 1757, 5856)}};
  for (const Case& c : cases) {
    preview.PrintNow(TScreenImage(c.Width, c.Height, 0xFF000000u));
    EXPECT_EQ(Printer->Inked(), c.Expected) << c.Width;
  }
  EXPECT_EQ(Printer->Ends, 2);
  // Margins that leave no width: refused before a job starts.
  PageSetupFrm->edLeftMargin->setText("110");
  PageSetupFrm->edRightMargin->setText("110");
  EXPECT_THROW(preview.PrintNow(TScreenImage(800, 650, 0xFF000000u)), std::runtime_error);
  EXPECT_THROW(preview.PrintNow(TScreenImage()), std::runtime_error);
  EXPECT_EQ(Printer->Jobs, 2);
  PageSetupFrm->edLeftMargin->setText("20");
  PageSetupFrm->edRightMargin->setText("20");
  // The remote path: palette by text, then printed at once with no preview shown.
  Main->SetPrintColorText("GRAY");
  Main->PrintScreenImage(true);
  EXPECT_EQ(Printer->Jobs, 3);
  // Printing at once never makes the preview's dialog.
  EXPECT_EQ(static_cast<TDeferredPreviewer&>(preview).Made(), nullptr);
  EXPECT_TRUE(Printer->Inked().isValid());
}

TEST_F(PrintingTest, ThePdfPrinterWritesPrintPdfAndKeepsTheOldOneWhenTheRenameFails) {
  const std::string path = Dir.Path("Print.pdf");
  StartWithPrinter(MakePdfPrinter(path));
  EXPECT_EQ(CurrentPrinter->Name(), "PDF: " + path);
  const TPrinterMetrics m = CurrentPrinter->Metrics();
  EXPECT_EQ(m.DpiX, 600);
  EXPECT_TRUE(m.Usable());
  Previewer->PrintNow(TScreenImage(80, 65, 0xFF204060u));
  const std::string first = ReadBytes(path);
  EXPECT_EQ(first.substr(0, 5), "%PDF-");
  // Printing at once is the remote path: where the page went shows in a box that does not
  // wait for the operator, and the next such print reuses it.
  const auto notices = [] {
    QList<QMessageBox*> shown;
    for (QMessageBox* box : MainForm->findChildren<QMessageBox*>("PrintedToFile"))
      if (box->isVisible()) shown.push_back(box);
    return shown;
  };
  ASSERT_EQ(notices().size(), 1);
  QMessageBox* notice = notices().front();
  EXPECT_FALSE(notice->isModal());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(notice->text().toStdString(), PrintedToFileMessage(path));
  EXPECT_EQ(notice->text().split('\n').last().toStdString(), path);
  Previewer->PrintNow(TScreenImage(80, 65, 0xFF204060u));
  EXPECT_EQ(notices().size(), 1);
  // The second print replaced the file (its creation time may differ by a second).
  const std::string kept = ReadBytes(path);
  EXPECT_EQ(kept.substr(0, 5), "%PDF-");

  auto faults = std::make_unique<TFileFaults>();
  faults->Inject = [](TFileStep step, const std::string&) { return step == TFileStep::Rename ? EXDEV : 0; };
  TAppContext::Instance().Install(std::move(faults));
  EXPECT_THROW(Previewer->PrintNow(TScreenImage(80, 65, 0xFF000000u)), EFileError);
  EXPECT_EQ(ReadBytes(path), kept);
  EXPECT_EQ(Leftovers(Dir.Root.string()), std::vector<std::string>{});
}

// The preview's Print on the PDF printer: the operator at the preview is told in a box
// where the page went; a printer that prints on paper says nothing.
TEST_F(PrintingTest, ThePreviewsPrintToTheFileSaysWhereThePageWent) {
  const std::string path = Dir.Path("Image") + "/Print.pdf";
  StartWithPrinter(MakePdfPrinter(path));
  TPreviewer& preview = static_cast<TDeferredPreviewer&>(*Previewer).Form();
  const std::size_t before = Notifier.Boxes.size();
  Loop.post([&] {
    preview.ActionPrintNotCaption->trigger();
    preview.ActionClose->trigger();
  });
  preview.ShowPreview(TScreenImage(80, 65, 0xFF204060u));
  EXPECT_TRUE(WholePdf(ReadBytes(path)));
  ASSERT_EQ(Notifier.Boxes.size(), before + 1);
  EXPECT_EQ(Notifier.Boxes.back().Text, PrintedToFileMessage(path));
  EXPECT_EQ(Notifier.Boxes.back().Icon, TMessageIcon::Information);
}

TEST_F(PrintingTest, APrintOnPaperSaysNothing) {
  StartTwoChannels();
  TPreviewer& preview = static_cast<TDeferredPreviewer&>(*Previewer).Form();
  const std::size_t before = Notifier.Boxes.size();
  Loop.post([&] {
    preview.ActionPrintNotCaption->trigger();
    preview.ActionClose->trigger();
  });
  preview.ShowPreview(TScreenImage(80, 65, 0xFF204060u));
  EXPECT_EQ(Printer->Ends, 1);
  EXPECT_EQ(Notifier.Boxes.size(), before);
  Previewer->PrintNow(TScreenImage(80, 65, 0xFF204060u));
  EXPECT_EQ(Printer->Ends, 2);
  EXPECT_TRUE(MainForm->findChildren<QMessageBox*>("PrintedToFile").isEmpty());
}

// The page painted on is the one the metrics describe, in either orientation: the picture
// is placed by the metrics.
TEST(PdfPrinter, ThePagePaintedOnHasThePrintersMetrics) {
  TTempDir dir;
  const std::unique_ptr<IPrinter> printer = MakePdfPrinter(dir.Path("Print.pdf"));
  for (bool landscape : {false, true}) {
    printer->SetLandscape(landscape);
    const TPrinterMetrics m = printer->Metrics();
    QPaintDevice* page = printer->BeginJob();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width(), m.PageWidth) << landscape;
    EXPECT_EQ(page->height(), m.PageHeight) << landscape;
    EXPECT_EQ(page->logicalDpiX(), m.DpiX) << landscape;
    printer->AbortJob();
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("Print.pdf")));
}

// A print killed between the writing of its PDF and the rename (a child killed at the
// fault seam): the destination is the previous print whole, or absent when there was
// none, and the next save into the folder sweeps the leftover.
TEST(PdfPrinter, AKillBeforeTheRenameLeavesTheOldFileWholeAndTheNextSaveSweeps) {
  for (int printedBefore : {0, 1}) {
    SCOPED_TRACE(printedBefore);
    TTempDir dir;
    const std::string folder = dir.Path("Image");
    const std::string path = folder + "/Print.pdf";
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      const std::unique_ptr<IPrinter> printer = MakePdfPrinter(path);
      for (int i = 0; i < printedBefore; ++i) PrintPage(*printer, Qt::blue);
      auto faults = std::make_unique<TFileFaults>();
      faults->Inject = [](TFileStep step, const std::string&) {
        if (step == TFileStep::Rename) ::kill(::getpid(), SIGKILL);
        return 0;
      };
      TAppContext::Instance().Install(std::move(faults));
      PrintPage(*printer, Qt::red);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    const std::vector<std::string> left = Leftovers(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(WholePdf(ReadBytes(folder + "/" + left[0])));
    if (printedBefore == 0) {
      EXPECT_FALSE(std::filesystem::exists(path));
    } else {
      EXPECT_TRUE(WholePdf(ReadBytes(path)));
    }
    // The next print is the next save into the folder.
    PrintPage(*MakePdfPrinter(path), Qt::green);
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
    EXPECT_TRUE(WholePdf(ReadBytes(path)));
  }
}

TEST_F(PrintingTest, TheMarginCheckRaisesToTheBorderAndRefusesNonIntegers) {
  StartTwoChannels();
  TPageSetupFrm& setup = *PageSetupFrm;
  struct Case {
    const char* Typed;
    const char* Kept;
  } cases[] = {{"3", "4"}, {"-5", "4"}, {"20", "20"}, {"2.5", "20"}, {"", "20"}, {"1e3", "20"}, {"99999999999", "20"}};
  for (const Case& c : cases) {
    setup.edTopMargin->setText(c.Typed);
    setup.CheckMargin(setup.edTopMargin);
    EXPECT_EQ(setup.edTopMargin->text().toStdString(), c.Kept) << c.Typed;
  }
  // Orientation follows the printer on Update and goes to it on a click.
  Printer->IsLandscape = true;
  setup.Update();
  EXPECT_TRUE(setup.rbLandscape->isChecked());
  EXPECT_EQ(setup.stPrinterName->text().toStdString(), "Fake");
  setup.rbPortrait->click();
  EXPECT_FALSE(Printer->IsLandscape);
}

TEST_F(PrintingTest, ThePreviewLaysOutItsPageAndClosesWhenTheProgramEnds) {
  StartTwoChannels();
  auto& previewer = static_cast<TDeferredPreviewer&>(*Previewer);
  ASSERT_EQ(previewer.Made(), nullptr);
  // Two previews share one dialog, which keeps the scale chosen in the first.
  int scale = -1;
  Loop.post([&] {
    TPreviewer& preview = *previewer.Made();
    scale = preview.ScaleIndex;
    EXPECT_EQ(preview.cbScale->count(), 7);
    EXPECT_EQ(preview.ActionPrintNotCaption->toolTip().toStdString(), "Печать");
    preview.cbScaleSelect(4);
    preview.ActionClose->trigger();
  });
  Previewer->ShowPreview(TScreenImage(800, 650, 0xFF000000u));
  EXPECT_EQ(scale, 2);
  TPreviewer* made = previewer.Made();
  ASSERT_NE(made, nullptr);
  bool wasShown = false;
  int width = 0;
  Loop.post([&] {
    wasShown = made->isVisible();
    scale = made->ScaleIndex;
    made->cbScaleSelect(2);
    width = made->pbPage->width();
    Program->RequestEnd("test");
  });
  Previewer->ShowPreview(TScreenImage(800, 650, 0xFF000000u));
  EXPECT_EQ(previewer.Made(), made);
  EXPECT_TRUE(wasShown);
  EXPECT_EQ(scale, 4);
  EXPECT_EQ(width, 768 - 4);
  EXPECT_FALSE(made->isVisible());
  EXPECT_FALSE(made->HasPicture());
}

// The preview stays on top; the page setup it opens must come up above it, or printing
// looks frozen behind it.
TEST_F(PrintingTest, ThePageSetupOpensAboveThePreviewWhoseButtonsReadRussian) {
  StartTwoChannels();
  TPreviewer& preview = static_cast<TDeferredPreviewer&>(*Previewer).Form();
  QWindow* owner = nullptr;
  bool shown = false, onTop = false;
  Loop.post([&] {
    Loop.post([&] {
      shown = PageSetupFrm->isVisible();
      owner = PageSetupFrm->windowHandle()->transientParent();
      onTop = PageSetupFrm->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      PageSetupFrm->ButtonCancel->click();
    });
    preview.ActionPageSetup->trigger();
    preview.ActionClose->trigger();
  });
  preview.ShowPreview(TScreenImage(30, 20, 0xFF336699u));
  EXPECT_TRUE(preview.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // The preview's buttons read in the interface's language, Russian here.
  EXPECT_EQ(preview.SpeedButton1->text().toStdString(), "Печать");
  EXPECT_EQ(preview.SpeedButton3->text().toStdString(), "Параметры страницы");
  EXPECT_EQ(preview.SpeedButton4->text().toStdString(), "Копировать");
  EXPECT_EQ(preview.SpeedButton2->text().toStdString(), "Закрыть");
  EXPECT_TRUE(shown);
  EXPECT_EQ(owner, preview.windowHandle());
  EXPECT_TRUE(onTop);
}

// Over a full-screen window the preview takes the window's place less room for its own
// frame: its title bar must not go above the screen, nor its frame below it. The frame is
// the one the platform gives the preview once shown, else room for a title bar.
TEST_F(PrintingTest, ThePreviewOverAFullScreenWindowKeepsItsFrameInsideTheWorkArea) {
  StartTwoChannels();
  MainForm->ApplyFullScreen(true);
  const QScreen* screen = MainForm->screen();
  ASSERT_NE(screen, nullptr);
  const QRect work = screen->availableGeometry();
  ASSERT_EQ(MainForm->geometry(), screen->geometry());
  TPreviewer& preview = static_cast<TDeferredPreviewer&>(*Previewer).Form();
  QRect placed;
  QMargins frame;
  Loop.post([&] {
    // The platform's frame, once it has framed the window, places it again.
    QApplication::processEvents();
    placed = preview.geometry();
    frame = FrameEstimate(preview, nullptr);
    preview.ActionClose->trigger();
  });
  preview.ShowPreview(TScreenImage(30, 20, 0xFF336699u));
  ASSERT_GT(frame.top(), 0);
  const QRect framed = placed.marginsAdded(frame);
  EXPECT_TRUE(work.contains(framed)) << framed.x() << ',' << framed.y() << ' ' << framed.width() << 'x'
                                     << framed.height() << " frame " << frame.left() << ',' << frame.top() << ','
                                     << frame.right() << ',' << frame.bottom();
  // The rest of the window's place is the preview's.
  EXPECT_EQ(framed, work);
}

TEST_F(PrintingTest, CopyPutsThePictureOnTheClipboard) {
  StartTwoChannels();
  TPreviewer& preview = static_cast<TDeferredPreviewer&>(*Previewer).Form();
  QImage copied;
  Loop.post([&] {
    preview.ActionCopy->trigger();
    copied = QGuiApplication::clipboard()->image();
    preview.ActionClose->trigger();
  });
  TScreenImage picture(30, 20, 0xFF336699u);
  preview.ShowPreview(picture);
  ASSERT_EQ(copied.size(), QSize(30, 20));
  EXPECT_EQ(copied.pixel(5, 5) & 0xFFFFFFu, 0x336699u);
  EXPECT_TRUE(Notifier.Boxes.empty());
}

}  // namespace
