// The main window's screen capture and its four destinations (image file, the desktop's
// viewer, the print preview, Word), and the print settings kept as key check states.

#include <stdexcept>
#include <string>
#include <vector>

#include "core/AsciiText.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/Lang.h"
#include "display/model/DisplayProperties.h"
#include "platform/DesktopOpener.h"
#include "platform/OperatorNotifier.h"
#include "platform/base/EventLoop.h"
#include "platform/base/FileUseClaim.h"
#include "ui/model/Main.h"
#include "ui/model/OSKContext.h"
#include "ui/model/ServiceFormSlots.h"
#include "ui/model/softkeys/SoftKeys.h"

namespace {

constexpr std::int64_t ShellPrintWaitMs = 500;

bool HasPngExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return SameNameIgnoringCase(std::string_view(path).substr(dot), ".PNG");
}

// What a capture changed, given back in reverse by Restore whether the render worked or
// threw: a failed capture must not leave the print palette in the settings that shutdown
// saves, nor the windows in print capture.
class TCaptureState {
 public:
  TCaptureState(TDisplayProperties* display, IMainFrame* frame) : Display(display), Frame(frame), Store("") {
    if (Display) Display->SaveToIni(&Store, "");
  }
  TCaptureState(const TCaptureState&) = delete;
  TCaptureState& operator=(const TCaptureState&) = delete;

  void BeginView(TView* view, TColor color, bool plain) {
    Views.push_back({view, view->Color});
    view->Color = color;
    view->BeginPrintCapture(plain);
  }
  void BeginFrame(TPrintPalette palette) {
    if (!Frame) return;
    FrameBegun = true;
    Frame->BeginPrintAreaCapture(palette);
  }
  void Restore() {
    for (const auto& [view, color] : Views) {
      view->Color = color;
      view->EndPrintCapture();
    }
    Views.clear();
    if (FrameBegun) Frame->EndPrintAreaCapture();
    FrameBegun = false;
    if (Display) Display->LoadFromIni(&Store, "");
  }

 private:
  TDisplayProperties* Display;
  IMainFrame* Frame;
  TFastIni Store;
  std::vector<std::pair<TView*, TColor>> Views;
  bool FrameBegun = false;
};

// The trace and memory colours of the palette; the black-and-white ink is the opposite of
// the background's black or white.
void ApplyTracePalette(TDisplayProperties& d, TPrintPalette palette) {
  const TColor ink = ComplementColor(ColorToBlackWhite(d.BkgndColor));
  for (int i = 0; i < TDisplayProperties::TraceCount; ++i) {
    const auto n = static_cast<std::size_t>(i);
    if (palette == TPrintPalette::Gray) {
      d.SetTraceColor(i, ColorToGray(d.TraceColor[n]));
      d.SetMemColor(i, ColorToGray(d.MemColor[n]));
    } else if (palette == TPrintPalette::BlackWhite) {
      d.SetTraceColor(i, ink);
      d.SetMemColor(i, ink);
    }
  }
}

// The graph background, the grid and, for black and white, a trace line at least 2 wide.
void ApplyGraphPalette(TDisplayProperties& d, TPrintPalette palette) {
  if (palette == TPrintPalette::Gray) {
    d.SetBkgndColor(ColorToGray(d.BkgndColor));
    d.SetGridColor(ColorToGray(d.GridColor));
  } else if (palette == TPrintPalette::BlackWhite) {
    const TColor paper = ColorToBlackWhite(d.BkgndColor);
    d.SetBkgndColor(paper);
    d.SetGridColor(ComplementColor(paper));
    if (d.TraceWidth == 1) d.SetTraceWidth(2);
  }
}

}  // namespace

// --- Print settings -----------------------------------------------------------------------------

namespace {
bool KeyChecked(ISoftKeys* keys, KeyId key) { return keys && keys->Checked(key); }
}  // namespace

void TMain::SetPrintInverted(bool on) {
  if (ISoftKeys* keys = FrameKeys()) keys->SetChecked(KeyId::btPrintInverted, on);
}

std::string TMain::GetPrintInvertText() const {
  return KeyChecked(FrameKeys(), KeyId::btPrintInverted) ? "INV" : "NORM";
}

void TMain::SetPrintInvertText(const std::string& text) {
  if (StartsWithIgnoringCase(text, "INV")) {
    SetPrintInverted(true);
  } else if (StartsWithIgnoringCase(text, "NORM")) {
    SetPrintInverted(false);
  }
}

TPrintPalette TMain::PrintPalette() const {
  ISoftKeys* keys = FrameKeys();
  if (KeyChecked(keys, KeyId::btPrintColorColor)) return TPrintPalette::Color;
  if (KeyChecked(keys, KeyId::btPrintGrayScale)) return TPrintPalette::Gray;
  if (KeyChecked(keys, KeyId::btPrintBlackWhite)) return TPrintPalette::BlackWhite;
  return TPrintPalette::None;
}

void TMain::SetPrintPalette(TPrintPalette palette) {
  ISoftKeys* keys = FrameKeys();
  if (!keys || palette == TPrintPalette::None) return;
  keys->SetChecked(KeyId::btPrintColorColor, palette == TPrintPalette::Color);
  keys->SetChecked(KeyId::btPrintGrayScale, palette == TPrintPalette::Gray);
  keys->SetChecked(KeyId::btPrintBlackWhite, palette == TPrintPalette::BlackWhite);
}

std::string TMain::GetPrintColorText() const {
  switch (PrintPalette()) {
    case TPrintPalette::Color: return "COL";
    case TPrintPalette::Gray: return "GRAY";
    case TPrintPalette::BlackWhite: return "BW";
    case TPrintPalette::None: break;
  }
  return "";
}

void TMain::SetPrintColorText(const std::string& text) {
  // Three tests, not a choice: the prefixes exclude each other, so at most one matches.
  if (StartsWithIgnoringCase(text, "COL")) SetPrintPalette(TPrintPalette::Color);
  if (StartsWithIgnoringCase(text, "GRAY")) SetPrintPalette(TPrintPalette::Gray);
  if (StartsWithIgnoringCase(text, "BW")) SetPrintPalette(TPrintPalette::BlackWhite);
}

bool TMain::GetPrintDateTime() const { return KeyChecked(FrameKeys(), KeyId::btPrintTime); }

void TMain::SetPrintDateTime(bool on) {
  if (ISoftKeys* keys = FrameKeys()) keys->SetChecked(KeyId::btPrintTime, on);
}

// --- Capture ------------------------------------------------------------------------------------

TScreenImage TMain::CaptureScreenBitmap() {
  const TPrintPalette palette = PrintPalette();
  const bool invertKey = KeyChecked(FrameKeys(), KeyId::btPrintInverted);
  const bool stamp = GetPrintDateTime();
  TDisplayProperties* display = DisplayProperties.get();
  TCaptureState state(display, Frame);
  TScreenImage image;
  try {
    if (display) ApplyTracePalette(*display, palette);
    for (int i = 0; i < ChannelCount && i < ViewCount; ++i) {
      if (TView* view = Views[static_cast<std::size_t>(i)]) {
        state.BeginView(view, PrintWindowColor(palette, view->Color), palette == TPrintPalette::BlackWhite);
      }
    }
    state.BeginFrame(palette);
    if (display) {
      ApplyGraphPalette(*display, palette);
      // A checked "Invert Image" prints the opposite of the screen's scheme.
      display->SetInvertColor(invertKey != display->InvertColor);
    }
    if (Frame) image = Frame->RenderPrintArea(stamp);
  } catch (...) {
    state.Restore();
    throw;
  }
  state.Restore();
  return image;
}

// --- Destinations -------------------------------------------------------------------------------

void TMain::SaveScreenImage(std::string& Name) {
  const TScreenImage image = CaptureScreenBitmap();
  Name = MakeImagePath(Name, true);
  if (HasPngExtension(Name)) {
    SavePngFile(Name, image);
  } else {
    SaveBmpFile(Name, image);
  }
}

void TMain::PrintWithShell() {
  std::string path = MakeImagePath("$$temp.bmp", true);
  {
    // Instances sharing the data folder take turns with the one image. It is ours from
    // its writing until the viewer has had its half second; what the viewer reads later
    // is beyond any lock of ours.
    const TFileUseClaim claim(path);
    SaveScreenImage(path);
    if (!DesktopOpener) throw std::runtime_error(std::string(LangText("Cannot open ", "Не удалось открыть ")) + path);
    // The viewer opens as the desktop places it: a maximised window cannot be asked for.
    DesktopOpener->OpenFile(path);
    if (EventLoop) EventLoop->pumpUntil([] { return false; }, ShellPrintWaitMs);
  }
  if (OSKContext) OSKContext->AfterShellPrint();
}

void TMain::PrintScreenImage(bool Immediate) {
  const TScreenImage image = CaptureScreenBitmap();
  if (!Previewer) return;
  if (Immediate) {
    Previewer->PrintNow(image);
  } else {
    Previewer->ShowPreview(image);
  }
}

void TMain::PrintWithWord() {
  // No Word automation exists on this platform: the path of a Word that cannot be started.
  ShowOperatorMessageBox(TAppContext::Instance().ProgramName, "Word not installed", TMessageIcon::Error);
}
