#pragma once
// The main window's model: the owner of the sixteen channel windows and of the one
// calibrator, the channel layout and the active channel, the status panels, the clock and
// temperature timers, the staged start (FormCreate, InitViews, the one-shot DelayInit
// wiring) and the one shutdown. No widget here: the automation server, the handlers and
// the tests drive it, and the frame of widgets follows it through IMainFrame.
//
// Its start-up and wiring live in MainStartup.cpp, the shutdown in MainShutdown.cpp.

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "calibration/CalibratorHost.h"
#include "controls/model/EditMeaning.h"
#include "controls/model/HoldAfterCancel.h"
#include "core/AppContext.h"
#include "core/FObject.h"
#include "display/model/ShownChannels.h"
#include "display/model/View.h"
#include "platform/base/EventLoop.h"
#include "ui/model/BottomPanelEditors.h"
#include "ui/model/MainFrame.h"

class IBottomPanel;
class ISoftKeys;
class TCalData;
class TCustomIniFile;
class TCalibrator;
class TChannel;
class TScanRange;
class TTrace;

struct TStatusPanelState {
  std::string Text;
  bool Visible = false;
  bool Warning = false;
};

// What the channel navigation keys and menu items show.
struct TChannelNavKeys {
  int CheckedLayoutKey = -1;  // the key of the layout on "Allocate Channels"
  bool ChannelNavigation = false;  // "Active Channel", "Next Channel", "Previous Channel"
  bool MaximizeEnabled = false;
  bool MaximizeChecked = false;
  bool ActiveTraceChannelEnabled = false;
  std::array<bool, 16> ChannelKeyChecked{};
  std::array<bool, 16> ChannelKeyEnabled{};
};

class TMain : public TObject,
              public ICalibratorHost,
              public IAdjustProgress,
              public IShownChannels,
              public IViewMainWindow {
 public:
  static constexpr int ViewCount = 16;
  static constexpr std::int64_t DelayInitMs = 100;
  static constexpr std::int64_t SystemTimeMs = 1000;
  static constexpr std::int64_t TemperatureTimerMs = 10000;
  static constexpr int ClientWidth = 800;
  static constexpr int ClientHeight = 600;
  static constexpr TColor FormColor = 13161688;           // RGB 216, 212, 200
  static constexpr TColor SoftKeyBarColor = 10529196;
  static constexpr TColor GraphAreaColor = 7896962;       // RGB 130, 127, 120
  static constexpr TColor StatusWarningColor = 6844336;   // RGB 176, 111, 104
  static constexpr int CellarHeight = 150;
  // The text after a temperature; the program's font draws "`" as the degree sign.
  static constexpr const char* TemperatureSuffix = "_`C";

  // The constructor's values; nothing else exists of the window yet.
  TMain();
  ~TMain() override;
  TMain(const TMain&) = delete;
  TMain& operator=(const TMain&) = delete;

  // The frame the model shows itself on; null: none (the model still works).
  void SetFrame(IMainFrame* frame) { Frame = frame; }
  // The frame's soft keys, for the service tools; null without a frame or keys.
  ISoftKeys* SoftKeys() const { return FrameKeys(); }

  // --- Fields.
  int ChannelLayout = -1;
  int ActiveViewIndex = -1;
  int ChannelCount = 0;
  bool MaximizeChannel = false;
  std::array<TView*, ViewCount> Views{};
  // The bottom panel's table editors, owned by the frame's Cellar; null without a frame.
  ISegmEdit* SegmEdit1 = nullptr;
  ILimitEdit* LimitEdit1 = nullptr;
  IRippleLimitEdit* RippleLimitEdit1 = nullptr;
  ILossCompenEdit* LossCompenEdit1 = nullptr;
  // The bottom panel those editors and the marker table share; null without a frame.
  IBottomPanel* Cellar = nullptr;
  std::unique_ptr<TCalibrator> Calibrator;
  std::uint8_t SaveType = 1;
  std::uint8_t TouchType = 1;
  std::uint8_t TouchFormat = 0;
  int S1PPort = 0;
  bool DisplayUpdate = true;
  std::function<void(TObject* Sender)> OnReady;
  // Run once, when the first sweep of channel 1 is done: the start-up is over. Set before
  // FormCreate.
  std::function<void()> OnFirstSweep;
  // Run once, when the start's wiring is done, right before the instrument's session opens:
  // remote calls run from here on, never inside the wiring. Set before FormCreate.
  std::function<void()> OnWired;
  std::uint8_t RemoteState = 0;
  // Set by the program entry from the command line.
  bool ReducedServiceMode = false;
  // The wall clock of the clock label; tests fix it.
  std::function<std::time_t()> WallClock;

  // --- Start-up (MainStartup.cpp).
  // The form's creation: size, pages, translation, device keys, service panels, full
  // screen on a small screen, the pointer; starts the window's timers.
  void FormCreate();
  // Once, from the about box: the sixteen channel windows (each reporting its mouse-down,
  // changes, shown sweeps and segment-edit clicks here), layout 0 with channel 1
  // active, the graph area's resize hook, the calibrator, the state "Autorecall"; then
  // `aboutOnDestroy` (the about box's destroy event) runs FormDestroy.
  void InitViews(std::function<void(TObject* Sender)>* aboutOnDestroy = nullptr);
  // The first tick of DelayInit: every module wired to its handler, "Not Ready", the
  // instrument connection opened, the main page on top.
  void DelayInitTimer();
  void SyncDeviceKeys();
  // The keys of the save type, the Touchstone type, format and port, and the print palette.
  void SyncStoredChoiceKeys();
  // The keys that exist only in service modes other than `mode`, and the ones no mode has.
  void RemoveServiceKeys(TServiceMode mode);

  // --- State files (MainStateFiles.cpp).
  // Where a failure to read or write a state file goes: a message to the operator (the
  // keys), or an EFileError thrown to the caller (the remote commands).
  enum class TFileErrorTo { Operator, Caller };
  // Writes the state into the named file (".sta" added, the "State" folder unless the name
  // has one). With ask, an existing file is replaced only when the operator says Yes. The
  // file is replaced whole or not at all; a state of nothing but defaults is an empty file.
  // True when written.
  bool SaveStateFile(const std::string& name, bool ask, TFileErrorTo errors = TFileErrorTo::Operator);
  // What a recall makes of a name whose read finds no file there (the empty name names the
  // folder): a refusal, EFileMissing as any other file error (a recall asked for by name),
  // or every setting's default (the preset and the start's recall).
  enum class TMissingState { Refuse, Defaults };
  // Reads the state from the named file. A file that cannot be read, a missing one refused,
  // or one with text but no section a state saver writes ("NWA State", "Channel<n>" and
  // its sub-sections: EFileRefused) changes nothing. True when the state was applied.
  bool RecallStateFile(const std::string& name, TFileErrorTo errors = TFileErrorTo::Operator,
                       TMissingState missing = TMissingState::Refuse);
  // The fixture networks the last applied state recall turned on but left off, their file
  // missing or refused (one line each: channel, port, branch, file and reason); the
  // operator was shown them in one notice (RecallFixtureNoticeTopic). `AnyMissing` when a
  // file among them was not there.
  struct TRecallLeftOff {
    std::string Text;
    bool AnyMissing = false;
  };
  TRecallLeftOff RecallLeftOff;
  static constexpr const char* RecallFixtureNoticeTopic = "recall fixture";
  // Gathers RecallLeftOff from every channel after a recall of `name` and shows it.
  void TellFixturesLeftOff(const std::string& name);
  // Recalls channel register `index` (0..3) into the active channel: a set-up replaced as
  // a state recall replaces it, and the fixture networks it turns on but left off told as
  // a state recall tells them (RecallLeftOff, the notice). False for an empty register or
  // none to recall into, which changes nothing.
  bool RecallChannelRegister(int index);
  // The start's recall of "Autorecall". A file refused (no regular file, too large, no
  // state in it, cut short) or one that cannot be read starts the program as with no file,
  // with a line in the start-up trace and one notice (AutorecallNoticeTopic) that names
  // the file and the reason: it holds nobody, so an operator who is not there stops no
  // start, and one who is learns that the set-up is not the one saved.
  void RecallAutorecallState();
  static constexpr const char* AutorecallNoticeTopic = "start-up state";
  // The part after the first five keys: layout, module keys, the shown channels (writing)
  // or all sixteen (reading).
  void WriteStateBody(TCustomIniFile* ini, std::uint8_t saveType);
  void ReadStateBody(TCustomIniFile* ini, std::uint8_t saveType);
  // Synthesizer defaults, service overrides off, a running calibration step cancelled,
  // then the recall of the empty name.
  void Preset();
  // Each stores a changed value in range and updates its keys; others do nothing.
  void SetSaveType(int type);       // 0..3
  void SetTouchFormat(int format);  // 0..2
  void SetTouchType(int type);      // 0..1
  void SetS1PPort(int port);        // 0..1
  void SetDisplayUpdate(bool on);

  // --- Shutdown (MainShutdown.cpp). Runs once: saves the modules' settings (each save
  // tried, each failure reported), detaches every callback, closes the instrument
  // connection, ends and frees the calibrator, frees the channel windows, removes the
  // empty "Segment", "Limit" and "State" folders. Ended unattended (EndUnattended), no
  // box waits: whatever the shutdown tells is one line on standard error and a notice,
  // and a question gets the answer nobody pressed.
  void Shutdown();
  // Set before the shutdown of an end nobody chose at the screen (a signal, the session's
  // end): nobody is there to answer a box.
  bool EndUnattended = false;
  // A save of the shutdown failed (and was told); the program ends with 1. The callback
  // runs at the end of such a shutdown, which may be inside the teardown of this object.
  bool EndSaveFailed() const { return FEndSaveFailed; }
  std::function<void()> OnEndSaveFailed;
  // The window's close: the shutdown; the close is always accepted.
  bool FormCloseQuery();
  void FormDestroy();
  void DetachScanner();
  bool ShutdownDone() const override { return FShutdownDone; }

  // --- Channel windows.
  // Index 0..15; any other index throws std::out_of_range.
  TView* GetView(int index) const;
  TChannel* GetChannel(int index) const;
  TChannel* ActiveChannel() const;
  TTrace* ActiveTrace() const;
  TScanRange* ActiveScanRange() const;
  TCalData* ActiveCalData() const;

  // --- Layout and navigation.
  void SetChannelLayout(int layout);
  void SetActiveView(int index);
  void SetMaximize(bool on);
  void PlaceViews();
  // The graph area's resize event: places the windows while hooked.
  void GraphAreaResized();
  bool GraphAreaHooked() const { return ResizeHooked; }
  void UpdateChannelNavKeys();
  const TChannelNavKeys& NavKeys() const { return Nav; }
  // The navigation keys and menu items as NavKeys says.
  void WriteChannelNavKeys(ISoftKeys& keys) const;
  void ViewMouseDown(TObject* Sender);
  void FocusSoftKeys();
  void ShowSegmentTable(TObject* Sender);
  void RefreshMarkerTable(TObject* Sender);

  // --- The soft keys' file dialogs (MainFileDialogs.cpp): hooks around every one, the
  // page to go back to given after it.
  void BeforeFileDialog();
  void AfterFileDialog(PageId page);

  // --- Status.
  void ScannerReady(TObject* Sender);
  void ScannerDisconnected(TObject* Sender);
  void ModelDetected(TObject* Sender);
  // A load ended without an instrument: "Loading" no longer holds, and the status reads
  // as with no instrument ("Not Ready", warning colour) until the next arrival.
  void LoadFailed(TObject* Sender);
  void ScannerStatus(TObject* Sender);
  void UpdateSerialLabel();
  void SystemTimeTimer();
  void TemperatureTimerTimer();
  const TStatusPanelState& Panel(TStatusPanel panel) const { return Panels[static_cast<std::size_t>(panel)]; }
  // The status line's word on an edit the program cancelled under the operator, and on a
  // key held back for it (the in-place editors' notice): in the warning colour until the
  // operator acts again (None).
  void ShowEditCancelNotice(TEditCancelNotice notice);
  // "<rounded temperature>_`C"; the rounding saturates, NaN gives 0.
  static std::string TemperatureText(double celsius);
  // The system locale's date, a blank, hours and minutes.
  static std::string ClockText(std::time_t when);

  // --- Remote state: 0 local, 1 remote, 2 remote with local lockout.
  void SetRemoteState(std::uint8_t state);
  bool LeftFrameEnabled() const { return LeftFrameOn; }

  // --- Handlers the wiring installs. The settings modules' synchronisers are in
  // MainSettingsSync.cpp.
  void ShowPowerModuleStatus(TObject* Sender);
  void SyncChannelStoreKeys(TObject* Sender);
  void SyncMarkerPropertiesKeys(TObject* Sender);
  void CalibratorChanged(TObject* Sender);
  void SyncDisplayKeys(TObject* Sender);
  void SyncPowerMeterKeys(TObject* Sender);
  void SyncMiscSetupKeys(TObject* Sender);
  void SyncGpibKeys(TObject* Sender);
  // The kit store's change: all 16 ranges learn of a new system impedance, then the kit
  // keys follow.
  void CalKitsChanged(TObject* Sender);
  // The kit keys (keys/MainCalKitKeys.cpp).
  void SyncCalKitKeys(TObject* Sender);
  void SyncServiceKeys(TObject* Sender);
  void SyncPerfTypeKey(TObject* Sender);
  void SyncScannerKeys(TObject* Sender);
  // The keys of the active channel (keys/ActiveViewKeys.cpp): each key family's
  // synchroniser beside its handlers, then the bottom panel's tables.
  void SyncActiveViewKeys(TObject* Sender);
  // What the number of the value or text key `key` means now (keys/ActiveViewKeys.cpp):
  // its editor records it as it opens and ends, cancelled, once it differs.
  TEditMeaning SoftKeyEditMeaning(KeyId key) const;
  // The standards the procedure keys measure with (keys/MainCalKitKeys.cpp).
  void SyncCalStandardKeys();
  // The colour keys of the active trace's data and memory colours.
  void SyncTraceColorKeys();
  // The bottom panel's grid clicks (MainEditKeys.cpp); installed by FormCreate, removed by
  // the shutdown.
  void SyncLimitEditKeys(ILimitEdit* Sender);
  void SyncRippleEditKeys(IRippleLimitEdit* Sender);
  void SyncLossEditKeys(ILossCompenEdit* Sender);
  // The bottom panel's editors bound to the active channel's tables now, and those shown
  // refilled where their table changed (MainEditorTables.cpp): before an editor is shown,
  // so that it fills its grid from what is there.
  void RefillEditorTables();
  void InstallEditorSelectHandlers();
  void DetachEditorSelectHandlers();

  // The soft-key panel's width for a soft-key font size (clamped to 8..15), without its
  // 1-pixel spacer.
  static int SoftKeyPanelWidth(int fontSize);

  // --- Power sensor (MainPowerSensor.cpp).
  // Reads the external power meter at every point of the active channel into its range,
  // the active trace showing the port's power sensor meanwhile; true when every point was
  // read. Stopped early ("Abort", a failed reading, the sweep, trace or channel gone), the
  // trace gets its parameter, port and format back. Every end but the program's restores
  // the page, the left frame and the remote state found at the start.
  bool MeasurePowerSensor(int port);
  // Zeroes the meter with the source output off and the window disabled; both restored.
  void btPowerSensorZeroingClick(TObject* Sender);
  // The left frame and the whole window take input or not; the frame follows.
  void SetLeftFrameEnabled(bool on);
  void SetWindowEnabled(bool on);
  bool WindowEnabled() const { return WindowOn; }

  // --- Screen capture and printing (MainPrint.cpp). The print settings are the check
  // states of the print keys; without soft keys they read as unchecked.
  // The print area in the print palette, with the date stamp when it is on; every display
  // setting, window colour and print-capture state is given back on every path.
  TScreenImage CaptureScreenBitmap();
  // Captures and writes "Name" completed by MakeImagePath: PNG for a ".png" extension in
  // any case, else BMP. Name becomes the path; a failed write throws EFileError.
  void SaveScreenImage(std::string& Name);
  // "$$temp.bmp" in the "Image" folder handed to the desktop's viewer.
  void PrintWithShell();
  // Immediate: printed at once through the preview's print; else the preview, modally.
  void PrintScreenImage(bool Immediate);
  // Word is not on this platform: its "not installed" box, nothing captured.
  void PrintWithWord();
  // The Word document watch: never enabled, so these have nothing to do.
  void WordSaveTimerTimer() {}
  void WordDocument1Close() {}
  void SetPrintInverted(bool on);
  std::string GetPrintInvertText() const;
  // "INV..." checks, "NORM..." unchecks (any case); other texts change nothing.
  void SetPrintInvertText(const std::string& text);
  // "COL", "GRAY" or "BW"; empty when no palette key is checked.
  std::string GetPrintColorText() const;
  // "COL...", "GRAY...", "BW..." (any case, tested in that order) pick the palette.
  void SetPrintColorText(const std::string& text);
  bool GetPrintDateTime() const;
  void SetPrintDateTime(bool on);
  TPrintPalette PrintPalette() const;
  // Checks the palette's key and unchecks the other two.
  void SetPrintPalette(TPrintPalette palette);

  // --- ICalibratorHost.
  bool AskYesNo(const std::string& caption, const std::string& text) override;
  void ShowCalProgress(bool visible) override;
  // The run above, for the active channel only: another channel gets false, untouched.
  bool MeasurePowerSensor(TChannel* channel, int port) override;
  // Every channel's four networks, shown or not, by file identity (MainFixtureFiles.cpp);
  // a null range excepts none of them, as a save that gives its file to no port asks.
  std::string FixtureFileUser(const std::string& path, const TScanRange* range, bool embedding,
                              int port) const override;

  // --- IAdjustProgress: the offset adjustment's panel.
  void SetVisible(bool visible) override;

  // --- IViewMainWindow.
  bool GetDisplayUpdate() const override { return DisplayUpdate; }
  // The graph's double click (MainMaximize.cpp): the active channel maximised among
  // several, else its active trace among several, else both back to normal.
  void CycleMaximize() override;

  // --- IShownChannels.
  int ShownChannelCount() const override { return ChannelCount; }
  TChannel* ShownChannel(int index) const override;

  // --- The save type as the remote commands name it (MainStateFiles.cpp).
  // "STAT", "CST", "DST" or "CDST" for 0..3.
  std::string GetSaveTypeText() const;
  // The first of "STAT", "CST", "DST", "CDST" that begins the text, in any case; any
  // other text is the command error 205 and changes nothing.
  void SetSaveTypeText(const std::string& text);

  // --- Limit keys (keys/LimitKeys.cpp).
  // "Marker -> Response Ofs.": the active trace's active marker, when on, gives its first
  // readout value, rounded to the response digits, as the limit line's response offset.
  void btLimitMarkerOfsClick(TObject* Sender);

  // --- Remote state, keyboard and setup (MainRemote.cpp).
  // The keyboard's press on the page in front: 0 its title key, 1..11 the control at that
  // place (the scroll-up key when shown, the visible keys, the scroll-down key). True when
  // a control was pressed; nothing without a page in front or a control there.
  bool PressSoftKeyAt(int position);
  // The factory correction on or off in the ranges of all 16 channels, shown or not.
  void SetSystemCorrection(bool on);

 private:
  // Gathers RecallLeftOff after a recall (of channel `onlyView` alone when not -1) and
  // shows it after `lead`, the sentence that names the recall.
  void TellLeftOff(const std::string& lead, int onlyView);
  IMainFrame* Frame = nullptr;
  std::array<TStatusPanelState, StatusPanelCount> Panels{};
  TChannelNavKeys Nav;
  bool ResizeHooked = false;
  bool LeftFrameOn = true;
  bool WindowOn = true;
  bool FShutdownDone = false;
  bool FEndSaveFailed = false;
  // The tables the bottom panel's editors show, and whether a refill waits for the loop.
  struct TShownTables {
    const void* Segments = nullptr;
    const void* Limit = nullptr;
    const void* Ripple = nullptr;
    const void* Loss = nullptr;
    bool RefillPosted = false;
  } FShownTables;
  // Guards work posted to the loop against a model already gone.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  // The bottom panel's tables (MainEditorTables.cpp). `refillNow`: the caller already runs
  // once per turn, so a changed table refills at once.
  void ShowEditorTables(TScanRange* range, TTrace* trace, TCalData* data, bool refillNow = false);
  // Each editor bound to its table; a changed one refilled when `refill`. True when one
  // waits for its refill.
  bool PutEditorTables(TScanRange* range, TTrace* trace, TCalData* data, bool refill);
  bool ViewsMade = false;
  bool Wired = false;
  double LastSystemZ0 = 0;
  TTimerId DelayInit = 0;
  TTimerId SystemTime = 0;
  TTimerId TemperatureTimer = 0;

  TStatusPanelState& PanelState(TStatusPanel panel) { return Panels[static_cast<std::size_t>(panel)]; }
  void SetPanelText(TStatusPanel panel, const std::string& text);
  void SetPanelVisible(TStatusPanel panel, bool visible);
  void SetPanelWarning(TStatusPanel panel, bool warning);
  void StopTimers();
  void SaveSettings();
  void DetachCallbacks();
  void WatchFirstSweep();
  ISoftKeys* FrameKeys() const { return Frame ? Frame->Keys() : nullptr; }
  // The translations of "External" and "Internal" the scanner's keys show, fixed at their
  // first use.
  bool ScannerTextsKept = false;
  std::string ExternalText;
  std::string InternalText;
};

inline constexpr TModuleRef<TMain> Main{};

// The power-sensor run's abort flag ("Abort" sets it, each run clears it at its start).
void SetPowerSensorAbort();
bool PowerSensorAbortSet();
