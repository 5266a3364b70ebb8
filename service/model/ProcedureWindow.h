#pragma once
// The small modal window a service procedure runs in, as the procedure sees it: a caption,
// one line of progress or error text, and a modal result. The window runs modally and its
// one-shot start timer (10 ms) calls the procedure once; the whole procedure then runs
// inside that timer event, pumping the loop in every wait.

#include <functional>
#include <string>

// Modal results of the procedure window.
inline constexpr int ProcedureRunning = 0;    // still running, or stopped with its error text shown
inline constexpr int ProcedureDone = 1;       // finished: the window closes
inline constexpr int ProcedureCancelled = 2;  // "Cancel", or a procedure that ends the window itself

class IProcedureWindow {
 public:
  virtual ~IProcedureWindow() = default;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual std::string Caption() const = 0;
  virtual void SetMessage(const std::string& text) = 0;
  virtual std::string Message() const = 0;
  virtual int ModalResult() const = 0;
  // A result other than 0 closes the window once control is back in its modal loop.
  virtual void SetModalResult(int result) = 0;
  // Shows the window modally with the modal result 0 and arms the start timer, whose event
  // calls `start` once. Returns when the modal result is not 0; a shutdown of the program
  // meanwhile ends it with the result 2, as "Cancel" would.
  virtual void RunModal(const std::function<void()>& start) = 0;
};
