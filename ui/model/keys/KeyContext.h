#pragma once
// What a key handler reaches: the main window's model with its active channel window,
// channel, trace and range, the soft keys and pages by id, the operator's message boxes
// and Yes/No question (through the notifier), and the few services outside the model as
// small interfaces. A service left null is not there: handlers that need it do nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ranges/CalType.h"
#include "ui/model/ServiceForms.h"
#include "ui/model/softkeys/SoftKeyLookup.h"
#include "ui/model/softkeys/SoftKeys.h"

class IBottomPanelEditor;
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

// What a file key asks of its dialog. The filter keeps the catalogue's form: pairs of a
// description and its patterns, all separated by "|" ("Segment files (*.seg)|*.seg|All
// files (*.*)|*.*"); "*.*" stands for every file.
enum class TFileDialogKind : unsigned char { Open, Save };

struct TFileDialogRequest {
  TFileDialogKind Kind = TFileDialogKind::Open;
  std::string Title;  // empty: the dialog's own
  std::string Filter;
  std::string DefaultExt;  // without the dot; empty: none
  std::string FileName;
  std::string InitialDir;
  bool OverwritePrompt = false;
  // Whether a save over the chosen existing file will be refused (a fixture network of
  // the program reads it): then the overwrite prompt asks nothing and the path is given,
  // so the save tells why. Empty: every save may replace.
  std::function<bool(const std::string& path)> RefusesReplacing;
  bool HideReadOnly = false;
  bool EnableSizing = false;
  bool NoPlacesBar = false;
};

// The file dialogs of the keys that open and save files. An open dialog starts with its
// file list focused and the first file selected.
class IKeyFileDialogs {
 public:
  virtual ~IKeyFileDialogs() = default;
  // The chosen full path, or nothing when the operator cancels (or the program ends
  // meanwhile).
  virtual std::optional<std::string> Execute(const TFileDialogRequest& request) = 0;
};

// The calibrator steps the calibration keys start: the main window's calibrator unless a
// test puts its own in place.
class IKeyCalibrator {
 public:
  virtual ~IKeyCalibrator() = default;
  virtual void MeasureStandard(TChannel* channel, std::uint8_t standard, std::uint8_t port, int mixerFreqIndex,
                               bool scalarMixer, bool vectorMixer) = 0;
  virtual void ApplyCalibration(TChannel* channel, TCalType kind, std::uint8_t port) = 0;
  // The power, receiver and mixer steps; a calibrator standing in for the keys of one
  // family only leaves the others doing nothing.
  virtual void RunPowerCal(TChannel* /*channel*/) {}
  virtual void MeasureReceiverCal(TChannel* /*channel*/, int /*receiverPort*/, int /*sourcePort*/) {}
  virtual void MeasureMixerPower(TChannel* /*channel*/, int /*port*/, int /*freqIndex*/) {}
  virtual void ApplyScalarMixerCal(TChannel* /*channel*/) {}
  virtual void SaveMixerS2P(TChannel* /*channel*/, const std::string& /*fileName*/) {}
};

// The EEPROM service form: made for one showing, shown modally through the program's
// modal runner (which returns when the program shuts down) and freed when it closes.
class IKeyEEPROMForm {
 public:
  virtual ~IKeyEEPROMForm() = default;
  virtual void ShowModal() = 0;
};

// The about box, shown modally until the operator closes it (or the program ends).
class IKeyAboutBox {
 public:
  virtual ~IKeyAboutBox() = default;
  virtual void ShowModal() = 0;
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
  // Null: the main window's calibrator (nothing while it has none).
  IKeyCalibrator* Calibrator = nullptr;
  IKeyEEPROMForm* EEPROMForm = nullptr;
  IKeyAboutBox* AboutBox = nullptr;
  // The service procedures, the protocol forms and the service windows.
  TServiceForms ServiceForms;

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
  // The named editor in front on the bottom panel, or hidden (the panel stays only for
  // the marker table); nothing without the editor.
  void ShowBottomEditor(TBottomEditor editor) const;
  void HideBottomEditor(TBottomEditor editor) const;

  // --- A page's show and hide handlers, detached while a dialog takes the focus from
  // it. Detaching nests; the handlers run again once every detach is undone.
  void DetachPageEvents(PageId page) { ++PageEventHolds[static_cast<std::size_t>(page)]; }
  void AttachPageEvents(PageId page) {
    int& holds = PageEventHolds[static_cast<std::size_t>(page)];
    if (holds > 0) --holds;
  }
  bool PageEventsAttached(PageId page) const { return PageEventHolds[static_cast<std::size_t>(page)] == 0; }

 private:
  IBottomPanelEditor* Editor(TBottomEditor editor) const;
  std::array<int, PageCount> PageEventHolds{};
};
