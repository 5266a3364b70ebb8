#pragma once
// The desktop's on-screen keyboard for touch-screen instruments: a program the operator
// configures (setting "OnScreenKeyboard", "onboard" by default) that this program starts
// and stops. With nothing configured, or the program not found, every operation does
// nothing.

#include <memory>
#include <string>

#include "core/AppContext.h"

class TOnScreenKeyboard {
 public:
  // `program`: a name looked up on PATH, or a path; empty for none.
  explicit TOnScreenKeyboard(std::string program);
  // Stops a keyboard this object started.
  ~TOnScreenKeyboard();
  TOnScreenKeyboard(const TOnScreenKeyboard&) = delete;
  TOnScreenKeyboard& operator=(const TOnScreenKeyboard&) = delete;

  // Starts the keyboard unless the one started before still runs.
  void Show();
  // Ends the keyboard this object started and waits for its end.
  void Close();
  void Toggle();
  // The keyboard process this object started is alive.
  bool IsRunning();

 private:
  struct TProcess;
  std::string Program;
  std::unique_ptr<TProcess> Process;
};

inline constexpr TModuleRef<TOnScreenKeyboard> OnScreenKeyboard{};

// The configured program: the value "OnScreenKeyboard" under the program's settings key
// in the installed settings store, "onboard" when absent.
std::string OnScreenKeyboardProgram();

// The operator's show, close and toggle: act on the installed keyboard, installing one for
// the configured program on first use.
void ShowOnScreenKeyboard();
void CloseOnScreenKeyboard();
void ToggleOnScreenKeyboard();
