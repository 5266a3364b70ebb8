#pragma once
// What printing shares between the main window's model and its forms: the print palette,
// the date stamp above a captured picture, and the print preview as the model reaches it.

#include <cstdint>
#include <string>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "platform/Canvas.h"
#include "platform/ImageFile.h"

// The checked key of the "Print Color" page; None only without soft keys.
enum class TPrintPalette : std::uint8_t { None, Color, Gray, BlackWhite };

// The window colour a shown channel window, and the marker table, take in a capture: the
// dialog face for colour, its grey for gray scale, white for black and white; None keeps
// `own`.
TColor PrintWindowColor(TPrintPalette palette, TColor own);

// The stamp band's height above the picture: the stamp's text height plus 2, 0 without it.
int PrintStampBand(TCanvas& canvas, const std::string& stamp, bool on);
// The stamp at the top right of a picture `width` wide, black on the band's white.
void DrawPrintStamp(TCanvas& canvas, const std::string& stamp, int width, int band);

// The print preview form: shows a picture on a page of the current printer, modally, or
// prints it at once. The picture is only borrowed for the call.
class TPreviewerBase : public TObject {
 public:
  // Returns when the preview closes (the program's end closes it).
  virtual void ShowPreview(const TScreenImage& image) = 0;
  // Prints on the current printer with the page margins; failures throw.
  virtual void PrintNow(const TScreenImage& image) = 0;
};
inline constexpr TModuleRef<TPreviewerBase> Previewer{};

// The page setup dialog, a form of its own that only the preview opens.
class TPageSetupFrm;
inline constexpr TModuleRef<TPageSetupFrm> PageSetupFrm{};
