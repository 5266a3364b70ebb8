/*
 * Two kinds of printer wrap a QPrinter and share its settings and metrics; they differ in where a
 * job paints. The system printer hands out the QPrinter itself, while the PDF printer hands out a
 * separate writer over a memory buffer and turns to the file only at the job's end. A job runs
 * BeginJob, then the painting, then EndJob or AbortJob. A third kind forwards to a printer that a
 * factory makes.
 */
#include "ui/Printer.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>
#include <string_view>

#include "core/DataFolders.h"
#include "core/FileIO.h"
#include "core/Lang.h"
#include "core/MadeOnFirstUse.h"
#include "core/Types.h"

namespace {

// Drops the fraction, so 209.9 gives 209 and a page is not reported larger than it is.
int Whole(double v) { return SaturatingCast<int>(std::trunc(v)); }

TPrinterMetrics MetricsOf(const QPrinter& printer) {
  TPrinterMetrics m;
  const QRectF dots = printer.pageRect(QPrinter::DevicePixel);
  const QRectF mm = printer.pageRect(QPrinter::Millimeter);
  m.PageWidth = Whole(dots.width());
  m.PageHeight = Whole(dots.height());
  // QPrinter has one resolution, so both axes get it.
  m.DpiX = printer.resolution();
  m.DpiY = printer.resolution();
  m.HorzSizeMm = Whole(mm.width());
  m.VertSizeMm = Whole(mm.height());
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  // The printable area's corner measured from the paper's: a left edge at dot 100 on paper
  // starting at 0 gives an offset of 100.
  m.OffsetX = Whole(dots.left() - paper.left());
  m.OffsetY = Whole(dots.top() - paper.top());
  return m;
}

class TQtPrinterBase : public IPrinter {
 public:
  TQtPrinterBase() : Printer(QPrinter::HighResolution) {}
  TPrinterMetrics Metrics() const override { return MetricsOf(Printer); }
  bool Landscape() const override { return Printer.pageLayout().orientation() == QPageLayout::Landscape; }
  void SetLandscape(bool on) override { Printer.setPageOrientation(on ? QPageLayout::Landscape : QPageLayout::Portrait); }
  QPrinter* QtPrinter() override { return &Printer; }

 protected:
  // The one store of the page settings. SetLandscape and whoever uses QtPrinter change it, and
  // Metrics reads it anew on each call, so no cached size can go stale.
  QPrinter Printer;
};

class TSystemPrinter : public TQtPrinterBase {
 public:
  explicit TSystemPrinter(const QString& name) { Printer.setPrinterName(name); }
  std::string Name() const override { return Printer.printerName().toStdString(); }
  QPaintDevice* BeginJob() override { return &Printer; }
  // A painter on a QPrinter opens the print job when it begins and closes it when it ends, which
  // leaves nothing to finish here.
  void EndJob() override {}
  void AbortJob() override { Printer.abort(); }
};

// The page goes to memory and reaches the file through the one safe save: a temporary file
// locked until its rename, a leftover of a killed print swept by the next save into the
// folder. Qt's own PDF output could only write straight to a named file.
class TPdfPrinter : public TQtPrinterBase {
 public:
  explicit TPdfPrinter(std::string path) : Path(std::move(path)) {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setPageSize(QPageSize(QPageSize::A4));
    Printer.setPageOrientation(QPageLayout::Portrait);
    Printer.setResolution(600);
  }
  std::string Name() const override { return "PDF: " + Path; }
  std::string OutputFile() const override { return Path; }
  QPaintDevice* BeginJob() override {
    AbortJob();
    const std::size_t slash = Path.find_last_of('/');
    // "/a/b/Print.pdf" asks for "/a/b"; a bare file name, or a file directly under the root, asks
    // for no folder.
    if (slash != std::string::npos && slash > 0) MakeFolder(Path.substr(0, slash), true);
    Bytes = std::make_unique<QBuffer>();
    Bytes->open(QIODevice::WriteOnly);
    // The page as the Qt printer has it set up (the page setup and the print dialog act
    // on that one), so the metrics the picture is placed by hold on this page too.
    Writer = std::make_unique<QPdfWriter>(Bytes.get());
    Writer->setResolution(Printer.resolution());
    Writer->setPageLayout(Printer.pageLayout());
    Writer->setCreator(Printer.creator());
    Writer->setTitle(Printer.docName());
    return Writer.get();
  }
  void EndJob() override {
    // With no job begun the file stays as it was.
    if (!Bytes) return;
    // The writer points into the buffer and so goes first. Both are gone before the save, so a
    // save that throws leaves no job behind.
    Writer.reset();
    const QByteArray pdf = Bytes->data();
    Bytes.reset();
    SaveFileBytes(Path, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
  }
  // Does no harm without a job, which BeginJob relies on when it clears an unfinished one.
  void AbortJob() override {
    Writer.reset();
    Bytes.reset();
  }

 private:
  std::string Path;
  std::unique_ptr<QBuffer> Bytes;
  // Declared after Bytes so that it is destroyed before the buffer it writes to.
  std::unique_ptr<QPdfWriter> Writer;
};

class TDeferredPrinter : public IPrinter {
 public:
  explicit TDeferredPrinter(std::function<std::unique_ptr<IPrinter>()> make) : Printer(std::move(make)) {}
  std::string Name() const override { return Real().Name(); }
  TPrinterMetrics Metrics() const override { return Real().Metrics(); }
  bool Landscape() const override { return Real().Landscape(); }
  void SetLandscape(bool on) override { Real().SetLandscape(on); }
  QPaintDevice* BeginJob() override { return Real().BeginJob(); }
  void EndJob() override { Real().EndJob(); }
  void AbortJob() override { Real().AbortJob(); }
  // This and OutputFile have defaults in IPrinter; without the forwarding they would compile and
  // hide the real printer's answers.
  QPrinter* QtPrinter() override { return Real().QtPrinter(); }
  std::string OutputFile() const override { return Real().OutputFile(); }

 private:
  IPrinter& Real() const { return Printer.Get(); }
  TMadeOnFirstUse<IPrinter> Printer;
};

}  // namespace

std::unique_ptr<IPrinter> MakeDeferredPrinter(std::function<std::unique_ptr<IPrinter>()> make) {
  return std::make_unique<TDeferredPrinter>(std::move(make));
}

std::unique_ptr<IPrinter> MakeSystemPrinter(const QString& name) { return std::make_unique<TSystemPrinter>(name); }

std::unique_ptr<IPrinter> MakePdfPrinter(const std::string& path) { return std::make_unique<TPdfPrinter>(path); }

std::unique_ptr<IPrinter> MakeCurrentPrinter() {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (!info.isNull()) return MakeSystemPrinter(info.printerName());
  // The name is appended with no separator, so the folder text has to end in a slash.
  return MakePdfPrinter(GetImageFolder(false) + "Print.pdf");
}
