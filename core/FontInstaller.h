#pragma once
// Adds the program's private fonts to the running program's font table and takes them out
// again. The language module owns the fonts' lifetime but knows no toolkit; the widget
// layer implements this, and tests fake it.

#include <string>
#include <string_view>

class IFontInstaller {
 public:
  virtual ~IFontInstaller() = default;

  // Makes the font in `bytes` (a TrueType file) usable by this process until removed.
  // `name` is the font's resource name; `bytes` stay valid as long as the program runs. Returns a handle >= 0, or -1 when the font could
  // not be added (the forms then fall back to a substitute font).
  virtual int InstallFont(const std::string& name, std::string_view bytes) = 0;

  // Removes a font installed under that handle.
  virtual void RemoveFont(int handle) = 0;
};
