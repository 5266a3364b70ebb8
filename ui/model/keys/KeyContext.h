#pragma once
// What a key handler reaches: the main window's model with its active channel window,
// channel, trace and range, the soft keys and pages by id, the operator's message boxes
// and Yes/No question (through the notifier), and the few services outside the model as
// small interfaces. A service left null is not there: handlers that need it do nothing.

#include <string>
#include <vector>

#include "ui/model/SoftKeyLookup.h"
#include "ui/model/SoftKeys.h"

class TChannel;
class TKeyBindings;
class TMain;
class TScanRange;
class TTrace;
class TView;

// The desktop's on-screen keyboard.
class IKeyOnScreenKeyboard {
 public:
  virtual ~IKeyOnScreenKeyboard() = default;
  virtual void Show() = 0;
  virtual void Close() = 0;
  virtual void Toggle() = 0;
};

// Starts a configured program with its arguments as a list, detached from this one; no
// shell sees them. False when it could not be started.
class IKeyCommandRunner {
 public:
  virtual ~IKeyCommandRunner() = default;
  virtual bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

// The file dialogs of the keys that open and save files; the file keys add their members.
class IKeyFileDialogs {
 public:
  virtual ~IKeyFileDialogs() = default;
};

// The table editors of the bottom panel, by name.
enum class TBottomEditor : unsigned char { Segments, Limits, RippleLimits, Losses };

struct KeyContext {
  KeyContext(TMain& main, ISoftKeys& keys, TServiceMode mode);

  TMain& Main;
  ISoftKeys& Keys;
  // Positions and tags as the catalogue and this run's service mode give them.
  TSoftKeyLookup Lookup;
  // The table the keys run; handlers that run another key's handler go through it.
  const TKeyBindings* Bindings = nullptr;
  IKeyOnScreenKeyboard* Keyboard = nullptr;
  IKeyCommandRunner* Commands = nullptr;
  IKeyFileDialogs* FileDialogs = nullptr;

  // --- The active objects; null when there is none.
  TView* ActiveView() const;
  TChannel* ActiveChannel() const;
  TTrace* ActiveTrace() const;
  TScanRange* ActiveScanRange() const;

  // --- The pressed key, from the catalogue.
  int PositionOf(KeyId key) const { return Lookup.PositionOf(key); }
  int TagOf(KeyId key) const { return TSoftKeyLookup::TagOf(key); }
  static PageId PageOf(KeyId key) { return TSoftKeyLookup::PageOf(key); }
  // The position of a key of `page`; -1 for a key of another page or a removed one.
  int PositionOn(PageId page, KeyId key) const;

  // --- Pages.
  PageId TopmostPage() const { return Keys.TopmostPage(); }
  void SetTopmost(PageId page) { Keys.SetTopmost(page, true); }
  // Back to the page above `page` (its title key's link).
  void Return(PageId page) { Keys.Return(page); }

  // --- The operator.
  void ShowMessage(const std::string& text) const;
  // The main window's Yes/No question.
  bool AskYesNo(const std::string& caption, const std::string& text) const;

  // --- Services.
  // The keyboard to the grid of the named bottom-panel editor; nothing without one.
  void FocusEditorGrid(TBottomEditor editor) const;
};
