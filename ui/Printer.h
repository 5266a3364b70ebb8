#pragma once
// The current printer of the run: the system's default printer when the print system
// lists one, else a PDF printer (A4 portrait, 600 dpi) writing "Print.pdf" in the "Image"
// folder. The preview, the page setup and direct printing reach it only through IPrinter,
// so tests hand in a printer of their own.

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "ui/model/PrintLayout.h"

class QPaintDevice;
class QPrinter;

class IPrinter {
 public:
  virtual ~IPrinter() = default;
  // The name the page setup shows.
  virtual std::string Name() const = 0;
  virtual TPrinterMetrics Metrics() const = 0;
  virtual bool Landscape() const = 0;
  virtual void SetLandscape(bool on) = 0;
  // Starts a job and returns the page to paint on; throws when the job cannot start.
  virtual QPaintDevice* BeginJob() = 0;
  // Finishes the job begun, the painter on the page already ended; throws when it fails.
  virtual void EndJob() = 0;
  // Drops the job begun, leaving what it would have replaced.
  virtual void AbortJob() = 0;
  // The Qt printer the standard print dialog sets up; none for a printer without one.
  virtual QPrinter* QtPrinter() { return nullptr; }
  // The file a job ends in; empty for a printer that prints on paper.
  virtual std::string OutputFile() const { return {}; }
};

inline constexpr TModuleRef<IPrinter> CurrentPrinter{};

// A printer of the print system, by name.
std::unique_ptr<IPrinter> MakeSystemPrinter(const QString& name);
// The PDF printer writing `path` at the job's end through the one safe save (SaveFileBytes).
std::unique_ptr<IPrinter> MakePdfPrinter(const std::string& path);
// The system's default printer, or the PDF printer on "Print.pdf" in the "Image" folder.
std::unique_ptr<IPrinter> MakeCurrentPrinter();
// A printer that stands for the one `make` returns and calls `make` on its first use:
// asking the print system loads its plugin, which a start that never prints skips.
std::unique_ptr<IPrinter> MakeDeferredPrinter(std::function<std::unique_ptr<IPrinter>()> make);
