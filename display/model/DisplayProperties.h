#pragma once
// The operator's display settings for the whole program: graph, graticule, trace and
// soft-key bar colours, line widths and styles, font sizes of four screen areas, the
// inverted colour scheme, full screen, menu bar and labels. Loaded from "Interface.dat"
// at creation and saved at shutdown; every change fires OnChange once, on which the main
// window re-applies fonts, colours and layout.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/AppContext.h"
#include "core/FObject.h"
#include "core/IniFiles.h"
#include "core/ScreenUtils.h"

class TCustomIniFile;

// The colour with each of red, green and blue replaced by 255 minus itself: how the graphs
// and the marker table draw every colour while the inverted scheme is on. System colours
// are resolved first.
TColor ComplementColor(TColor color);

class TDisplayProperties : public TObject {
 public:
  static constexpr int TraceCount = 16;
  // The screen width up to which full screen is the default.
  static constexpr int FullScreenMaxWidth = 800;
  static constexpr const char* FileName = "Interface.dat";
  static constexpr const char* Section = "Interface";

  static constexpr TColor DefaultBkgndColor = 0;
  static constexpr TColor DefaultGridColor = 0xA4A0A0;
  static constexpr TColor DefaultMenuBarColor = 0xC8D4D8;
  static constexpr TColor DefaultMenuBarFontColor = 0;
  static const std::array<TColor, TraceCount> DefaultTraceColor;
  // Each the data colour with every component halved, rounded down.
  static const std::array<TColor, TraceCount> DefaultMemColor;

  // The full-screen default, for this and for the settings file, is fixed here from the
  // width of the screen at start-up.
  explicit TDisplayProperties(int screenWidth);

  bool InvertColor = false;
  bool MainMenu = true;
  bool FullScreen;
  bool FrequencyLabel = true;
  TColor BkgndColor = DefaultBkgndColor;
  TColor GridColor = DefaultGridColor;
  int TraceWidth = 1;  // 1..3
  int MemWidth = 1;    // 1..3
  // Pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot; other values are kept as given.
  std::uint8_t TraceStyle = 0;
  std::uint8_t MemStyle = 0;
  std::uint8_t GridStyle = 0;
  int ChanFontSize = 11;       // pixels, 10..13: graph texts
  int ChanStateFontSize = 11;  // channel window footer, badges and title
  int StatusFontSize = 11;     // instrument status bar
  int BtnFontSize = 11;        // soft-key texts
  std::array<TColor, TraceCount> TraceColor = DefaultTraceColor;
  std::array<TColor, TraceCount> MemColor = DefaultMemColor;
  // Graticule value labels: 0 off, 1 for the active trace, 2 for all traces.
  std::uint8_t GraticuleStyle = 1;
  std::function<void(TObject* Sender)> OnChange;
  TColor MenuBarColor = DefaultMenuBarColor;
  TColor MenuBarFontColor = DefaultMenuBarFontColor;

  bool FullScreenDefault() const { return DefaultFullScreen; }

  // Each stores the value and fires OnChange only when the stored value changes. Trace
  // indexes are 0..15, kept in range by the callers.
  void SetTraceColor(int trace, TColor value);
  void SetMemColor(int trace, TColor value);
  void SetFrequencyLabel(bool value);
  void SetGraticuleStyle(std::uint8_t value);
  void SetFullScreen(bool value);
  void SetInvertColor(bool value);
  void SetMainMenu(bool value);
  void SetBkgndColor(TColor value);
  void SetGridColor(TColor value);
  void SetMenuBarColor(TColor value);
  void SetMenuBarFontColor(TColor value);
  void SetTraceStyle(std::uint8_t value);
  void SetMemStyle(std::uint8_t value);
  void SetGridStyle(std::uint8_t value);
  // Clamped to 1..3.
  void SetTraceWidth(int value);
  void SetMemWidth(int value);
  // Clamped to 10..13.
  void SetChanFontSize(int value);
  void SetChanStateFontSize(int value);
  void SetStatusFontSize(int value);
  void SetBtnFontSize(int value);

  // Every key that differs from its default, in the file's order.
  void SaveToIni(TCustomIniFile* ini, const std::string& section) const;
  // Every key through its setter, so file values are clamped like typed ones.
  void LoadFromIni(const TCustomIniFile* ini, const std::string& section);

  // Loads "Interface.dat" of the System folder when it exists; the folder is not made. A
  // file that cannot be read or is not whole leaves the defaults and is refused
  // (ReadStartupFile).
  void DataModuleCreate();
  // Replaces "Interface.dat" through the safe save, or removes it when every setting is at
  // its default. A failure keeps the old file and is reported to the operator. A file
  // refused at start stays while no setting changed, else it is kept beside itself first.
  void Save();
  // Every setting back to its default through its setter.
  void ResetToDefaults();

  // "NORM..." (any case) clears InvertColor, "INV..." sets it; other texts change nothing.
  void SetImageText(const std::string& text);
  std::string GetImageText() const { return InvertColor ? "INV" : "NORM"; }

  // The path of the settings file; with create the System folder is made.
  static std::string FilePath(bool create);

 private:
  template <class T>
  void Store(T& field, T value);

  bool DefaultFullScreen;
  // The settings as Save would have written them right after the start.
  TStrings StartSettings;
};

inline constexpr TModuleRef<TDisplayProperties> DisplayProperties{};
