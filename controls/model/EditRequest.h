#pragma once
// What a window asks of the in-place editors: a small editor over a rectangle of one of
// its controls, with a value read, written and stepped through closures. Windows build the
// request without any widget; the program's editor host opens the editor, and without one
// installed a request does nothing, so windows and their tests run without editors.

#include <cstdint>
#include <functional>
#include <string>

#include "core/AppContext.h"
#include "core/ScreenUtils.h"

// The side the editor grows from when the text does not fit the rectangle: edLeft keeps
// the left edge and grows to the right, edRight keeps the right edge, edCenter grows both
// ways.
enum TEditGrowth : std::uint8_t { edLeft, edRight, edCenter };

enum class TEditKind : std::uint8_t { Numeric, Text };

struct TEditRequest {
  // The window that asks and the object name of its control the rectangle lies in
  // ("Footer", "pnTitle"); the host finds the widget from both.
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
  // A held spin key steps once, then repeats only after the repeat delay.
  bool DelayedIncrement = true;
  // The keys that enter large values (G, M, k and their Russian forms) are taken.
  bool BigValueKeys = true;

  // Numeric editors. Set receives the typed value as it is, also NaN, an infinity or a
  // huge value: the setter clamps or refuses. Increment steps `value` by `rate` spin
  // steps (signed); the editor then commits the result through Set.
  std::function<double()> GetValue;
  std::function<void(double value)> SetValue;
  std::function<void(double& value, int rate)> Increment;

  // Text editors.
  std::function<std::string()> GetText;
  std::function<void(const std::string& text)> SetText;

  // Run when the editor opens and when it closes; empty for nothing.
  std::function<void()> OnEnter;
  std::function<void()> OnExit;
};

// The program's editor host; the main window installs it.
class IInplacedEditors {
 public:
  virtual ~IInplacedEditors() = default;
  // Opens an editor for the request, closing any other one first.
  virtual void Open(const TEditRequest& request) = 0;
};

inline constexpr TModuleRef<IInplacedEditors> InplacedEditors{};

// Hands the request to the installed host; nothing without one.
inline void RequestEdit(const TEditRequest& request) {
  if (InplacedEditors) InplacedEditors->Open(request);
}
