#pragma once
// What a window asks of the in-place editors: a small editor over a rectangle of one of
// its controls, with a value read, written and stepped through closures. Windows build the
// request without any widget; the program's editor host opens the editor, and without one
// installed a request does nothing, so windows and their tests run without editors.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/model/EditMeaning.h"
#include "controls/model/Inplaced.h"
#include "core/AppContext.h"
#include "core/ScreenUtils.h"

// The side the editor grows from when the text does not fit the rectangle: edLeft keeps
// the left edge and grows to the right, edRight keeps the right edge, edCenter grows both
// ways, edNone keeps the rectangle. The editors' own growth, so a request passes as it is.
using TEditGrowth = TExpDirection;

enum class TEditKind : std::uint8_t { Numeric, Text };

struct TEditRequest {
  // The window that asks and the object name of its control the rectangle lies in
  // ("Footer", "pnTitle"; empty for the window's own widget). The window's widget is
  // marked with this pointer, so the host finds the control from both.
  const void* Window = nullptr;
  std::string Owner;
  TRect Rect;
  TColor Color = RGBColor(255, 255, 255);
  // Shown before the value; empty for none.
  std::string Caption;
  TEditGrowth Growth = edLeft;
  TEditKind Kind = TEditKind::Numeric;
  // Engineering prefixes are shown and typed.
  bool UseSufficses = true;
  // Steps change only the text; the value is committed once when the key or the spin
  // button is released. Without it every step is committed at once.
  bool DelayedIncrement = true;
  // The keypad's "*", "+" and "/" type mega, giga and kilo instead of micro, nano and
  // milli.
  bool BigValueKeys = true;

  // Numeric editors. Set receives the typed value as it is, also a huge one (the editor
  // commits only finite numbers): the setter clamps or refuses. Increment steps `value` by
  // `rate` spin steps (signed); the editor commits the result through Set at once, or at
  // the release with DelayedIncrement.
  std::function<double()> GetValue;
  std::function<void(double value)> SetValue;
  std::function<void(double& value, int rate)> Increment;

  // Text editors.
  std::function<std::string()> GetText;
  std::function<void(const std::string& text)> SetText;

  // Run when the editor opens and when it closes; empty for nothing.
  std::function<void()> OnEnter;
  std::function<void()> OnExit;

  // What the number means now (TEditMeaning); the editor ends, cancelled, once it differs
  // from what it was as the editor opened. Empty for an editor bound to nothing more.
  std::function<TEditMeaning()> Meaning;
};

// A drop-down choice list at a place of one of a window's controls (a graph panel's title
// lines): the list grows to hold its items, at least `Width` wide.
struct TListRequest {
  // As in TEditRequest: the asking window and the object name of its control.
  const void* Window = nullptr;
  std::string Owner;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  TColor Color = RGBColor(255, 255, 255);
  TColor FontColor = RGBColor(0, 0, 0);
  std::vector<std::string> Items;
  // The item shown selected when the list opens; -1 (or any index off the list) for none.
  int Selected = -1;
  // Called once with the index of the item the operator picks; not called when the list
  // closes without a choice.
  std::function<void(int index)> OnSelect;
  // As in TEditRequest: what a choice means now.
  std::function<TEditMeaning()> Meaning;
};

// The program's editor host; the main window installs it.
class IInplacedEditors {
 public:
  virtual ~IInplacedEditors() = default;
  // Opens an editor for the request, ending any other editor or list first (it commits,
  // as when the operator leaves it for the new one).
  virtual void Open(const TEditRequest& request) = 0;
  // Opens a choice list for the request, ending any other editor or list first. Hosts
  // without lists (test fakes of the editors) ignore it.
  virtual void OpenList(const TListRequest&) {}
  // Cancels the editor or list open for `window` (a request's Window), never applying it:
  // what it acts on is gone. Nothing when none is open for that window.
  virtual void Cancel(const void* window) { (void)window; }
};

inline constexpr TModuleRef<IInplacedEditors> InplacedEditors{};

// Hands the request to the installed host; nothing without one.
inline void RequestEdit(const TEditRequest& request) {
  if (InplacedEditors) InplacedEditors->Open(request);
}

// Hands the list request to the installed host; nothing without one.
inline void RequestList(const TListRequest& request) {
  if (InplacedEditors) InplacedEditors->OpenList(request);
}

// Cancels what the installed host has open for the window; nothing without one.
inline void CancelEdit(const void* window) {
  if (InplacedEditors) InplacedEditors->Cancel(window);
}
