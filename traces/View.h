#pragma once
// What the model asks of the operator interface around a channel: the channel window that
// owns it and redraws, the marker readout precision, and the progress panel of the
// frequency-offset auto-adjustment. The display code implements them; tests install
// fakes. Nothing here depends on a widget toolkit.

#include <cstdint>
#include <string>

#include "core/AppContext.h"
#include "core/FObject.h"

class TCustomIniFile;

// The channel window as its channel sees it: the owner of one channel. The display's
// channel window derives from it.
class TViewBase : public TObject {
 public:
  int Divisions = 10;                  // vertical graticule divisions, even, 4..30
  std::uint8_t MaximizeTrace = 0;      // only the active trace's panel is shown
  std::uint8_t ShowSegmBaseOrder = 0;  // a segment axis is spaced by point order

  // Reassigns traces to panels, rebuilds graticules, footer and layout.
  virtual void UpdateLayout() = 0;
  // The same, for a change that leaves the channel's traces as they are (a table value, the
  // calibration data): a window may gather such requests and rebuild once when the loop
  // turns, so a load of n values costs one layout, not n.
  virtual void RequestLayout() { UpdateLayout(); }
  // Throttled redraw after new data.
  virtual void RequestUpdate() = 0;
  // Repaints the graph panels without rebuilding the layout.
  virtual void InvalidatePanels() = 0;
  virtual void SetMaximizeTrace(bool on) = 0;
  // The window's own state keys, each only when not at its default, then its channel's
  // state in the same section.
  virtual void SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) = 0;
  // The window's keys, then the channel, then "MaximizeTrace", which depends on the
  // channel's trace count.
  virtual void LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) = 0;
};

// The marker settings as the traces see them: only the digits of the response readouts.
// The display's marker-properties module (with its stimulus digits, the marker-table
// switch and its change event) derives from it and fills this slot.
class TMarkerPropertiesBase : public TObject {
 public:
  static constexpr int DefaultResponsePrecision = 5;

  // Significant digits of marker response readouts, 3..8. Read at every readout and never
  // cached; only the module changes it.
  int ResponsePrecision = DefaultResponsePrecision;
};
inline constexpr TModuleRef<TMarkerPropertiesBase> MarkerProperties{};

// The main window's progress panel, shown while a frequency-offset auto-adjustment runs.
class IAdjustProgress {
 public:
  virtual ~IAdjustProgress() = default;
  virtual void SetVisible(bool visible) = 0;
};
inline constexpr TModuleRef<IAdjustProgress> AdjustProgress{};
