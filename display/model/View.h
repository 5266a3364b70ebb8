#pragma once
// The channel window without its widgets: the one channel it owns, the sixteen graph
// panels and how the traces are spread over them, the redraw throttle, the frame's look,
// the title, the footer's texts, badges and placement, the footer's clicks as edit
// requests and popups, print capture, and the window's state section. The frame widget in
// display/ applies what is computed here and turns the operator's clicks into the
// handlers below; the automation server, the tests and the benchmarks drive it without
// any widget.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/model/EditRequest.h"
#include "controls/model/GaugePaint.h"
#include "core/ScreenUtils.h"
#include "display/model/SubView.h"
#include "platform/base/EventLoop.h"
#include "traces/View.h"

class TChannel;
class TCustomIniFile;
class TScanRange;
class TView;

// What the window asks of the main window that owns it.
class IViewMainWindow {
 public:
  // The main window's display-update switch: off, new data redraw nothing.
  virtual bool GetDisplayUpdate() const = 0;
  // Maximise the active channel or its active trace, or restore.
  virtual void CycleMaximize() = 0;

 protected:
  ~IViewMainWindow() = default;
};

enum class TViewPopup : std::uint8_t { SweepType, IFBW };

// What the window asks of its frame widget; tests install fakes.
class IViewFrame {
 public:
  // Parts of the frame whose model state changed, as bits of Apply.
  enum : unsigned {
    Panels = 1u << 0,   // panel visibility and rectangles
    Footer = 1u << 1,   // footer texts, badges, placement, hover and cursors
    Look = 1u << 2,     // colour, border widths and outline, visibility, font sizes
    Title = 1u << 3,    // title line shown and its text
    FOMPanel = 1u << 4  // the frequency-offset panel
  };
  // Schedules a repaint of a shown panel; the panel's paint ends with TView::PanelPainted.
  virtual void RepaintPanel(int index) = 0;
  virtual void Apply(unsigned parts) = 0;
  // Width in pixels of a footer text in the footer's font.
  virtual int TextWidth(const std::string& text) const = 0;
  virtual void AdvanceGauge(unsigned step) = 0;
  // Shows the popup at the mouse and returns when it closed; a choice has called
  // SweepTypeSelect or IFBWSelect by then.
  virtual void Popup(TViewPopup popup) = 0;

 protected:
  ~IViewFrame() = default;
};

enum class TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// The footer's labels, in their order on the footer row: the two at each end, then the
// middle ones.
enum TFooterLabel : std::uint8_t {
  lbStartName,
  lbStartValue,
  lbStopName,
  lbStopValue,
  lbPoints,
  lbSweepType,
  lbSegmEdit,
  lbIFBW,
  lbFixedStim,
  lbAverStatus,
  FooterLabelCount
};
inline constexpr int FirstMiddleLabel = lbPoints;

// The status badges, left to right after the sweep gauge.
enum TFooterBadge : std::uint8_t { pnCor, pnRcvCor, pnPwrCor, pnPExt, pnSim, BadgeCount };

// The frequency-offset panel's labels of one row.
enum TFOMLabel : std::uint8_t {
  lbFOMPort,
  lbFOMStartName,
  lbFOMStartValue,
  lbFOMAdjust,
  lbFOMStopName,
  lbFOMStopValue,
  FOMLabelCount
};

struct TLabelState {
  std::string Caption;
  int Left = 0;
  int Width = 0;
  bool Visible = true;
  // Clickable and hovered: the hand cursor and the hover handlers.
  bool Active = true;
  // Drawn in navy and underlined.
  bool Hover = false;
};

struct TBadgeState {
  std::string Caption;
  int Width = 0;
  bool Visible = false;
  bool Warning = false;
};

struct TMenuItem {
  std::string Caption;
  int Tag = 0;
  bool Enabled = true;
  bool Checked = false;
  // Starts a new column.
  bool Break = false;
};

// --- Footer placement, as pure functions of the widths.

struct TFooterInput {
  int Width = 0;        // the footer's
  int SweepWidth = 18;  // the gauge panel's, counted also while it is hidden
  int BadgesWidth = 0;  // the sum of the shown badges' widths
  std::array<int, FooterLabelCount> LabelWidth{};
  // Middle labels with empty texts are hidden.
  std::array<bool, FooterLabelCount> Empty{};
};

struct TFooterPlacement {
  std::array<int, FooterLabelCount> Left{};
  std::array<bool, FooterLabelCount> Visible{};
  int Gap = 0;
};

TFooterPlacement PlaceFooter(const TFooterInput& in);

struct TFOMInput {
  int Width = 0;  // the panel's
  // Widths by row (0, 1) and label.
  std::array<std::array<int, FOMLabelCount>, 2> LabelWidth{};
  bool Adjust = false;
  int AdjPort = 0;
};

struct TFOMPlacement {
  std::array<std::array<int, FOMLabelCount>, 2> Left{};
  std::array<std::array<bool, FOMLabelCount>, 2> Visible{};
};

TFOMPlacement PlaceFOMPanel(const TFOMInput& in);

class TView : public TViewBase {
 public:
  static constexpr int PanelMax = 16;
  static constexpr TColor ActiveColor = 0xC8D4D8;
  static constexpr TColor InactiveColor = 0x787F82;
  static constexpr int WatchdogStartMs = 50;
  static constexpr int WatchdogCatchUpMs = 100;
  static constexpr int ThrottleMs = 50;
  static constexpr int SweepPanelWidth = 18;
  static constexpr int FOMPanelHeight = 29;

  // The channel's range joins rangeOwner, by default the scanner's.
  explicit TView(TObject* rangeOwner = nullptr);
  ~TView() override;
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  // Fields; Divisions, MaximizeTrace and ShowSegmBaseOrder are the base's.
  int TraceLayout = 0;
  std::array<std::unique_ptr<TSubView>, PanelMax> SubViews;
  int PanelCount = 0;
  int ActivePanel = 0;
  std::function<void(TObject* Sender)> OnChange;
  std::function<void(TObject* Sender)> OnSweepShown;
  TChannel* Channel = nullptr;  // owned
  bool ShowFailSign = false;
  std::function<void(TObject* Sender)> OnSegmEdit;
  std::array<bool, BadgeCount> SavedBadges{};
  bool PrintMode = false;
  std::int64_t LastUpdate = 0;  // ms of the monotonic clock
  bool Active = false;
  // The frame's mouse-down: the main window makes this channel active.
  std::function<void(TObject* Sender, TMouseButton button, unsigned shift, int x, int y)> OnMouseDown;
  int Tag = 0;  // the channel index

  // Injected; both may stay null.
  IViewMainWindow* MainWindow = nullptr;
  IViewFrame* Frame = nullptr;

  // --- The frame's state, applied by the frame widget.
  TColor Color = InactiveColor;
  int OuterBorderWidth = 1;
  int InnerBorderWidth = 1;
  bool OuterFrameShow = false;
  bool Enabled = true;
  bool Visible = true;
  bool ShowTitle = false;
  std::string Title;
  int ChanStateFontSize = 11;
  int ChanFontSize = 11;
  int FooterHeight = 14;
  int TitleHeight = 14;
  int PaintAreaWidth = 0;
  int PaintAreaHeight = 0;
  bool Parented = false;
  std::array<bool, PanelMax> PanelVisible{};
  TPanelRects PanelRects{};

  // Footer.
  int FooterWidth = 0;
  bool SweepVisible = true;
  TGaugeDirection GaugeDirection = gdRight;
  std::array<TLabelState, FooterLabelCount> Labels;
  std::array<TBadgeState, BadgeCount> Badges;
  int FooterGap = 0;
  bool FOMVisible = false;
  int FOMWidth = 0;
  std::array<std::array<TLabelState, FOMLabelCount>, 2> FOMLabels;
  std::vector<TMenuItem> SweepTypeMenu;
  std::vector<TMenuItem> IFBWMenu;

  // --- Construction and visibility.
  void SetEnabled(bool on);

  // --- Layout.
  void SetTraceLayout(int layout);
  void SetMaximizeTrace(bool on) override;
  void PaintAreaResize();
  // The frame tells its paint area's client size; with `parented` false nothing is laid.
  void SetPaintAreaSize(int width, int height, bool parented = true);
  TSubView* GetActiveSubView() const { return SubViews[static_cast<std::size_t>(ActivePanel)].get(); }
  void AssignTracesToPanels();

  // --- Settings.
  void SetDivisions(int value);
  void SetShowFailSign(bool on);
  void SetShowSegmBaseOrder(bool on);
  void SetShowTitle(bool on);
  bool GetShowTitle() const { return ShowTitle; }
  void SetTitle(const std::string& title);
  const std::string& GetTitle() const { return Title; }
  std::string GetXSpacingText() const;
  void SetXSpacingText(const std::string& text);
  void SetActive(bool on);
  void SetChanStateFontSize(int size);
  void SetChanFontSize(int size);

  // --- Redraw.
  void UpdateLayout() override;
  // At most one layout per loop turn however many requests came; none when a layout ran
  // since the request. Without a loop the layout runs at once.
  void RequestLayout() override;
  // The layout running now is the one gathered from the turn's requests.
  bool InGatheredLayout() const { return GatheredLayout; }
  void RequestUpdate() override;
  void UpdateNow();
  void InvalidatePanels() override;
  void InvalidateGraticules();
  void UpdateWatchDogTimer();
  bool WatchdogRunning() const { return WatchDog != 0; }
  // A shown panel's repaint was asked for and has not run yet.
  bool RepaintPending() const { return PendingPaints != 0; }
  // The frame painted panel `index`.
  void PanelPainted(int index);
  // Repaints panel `index` and runs `work` once it has painted: now when the panel paints
  // nothing (no frame, not shown), else on the loop turn after its paint. What the
  // paint lays out (a marker's readout) is then where the work expects it.
  void AfterPanelPaint(int index, std::function<void()> work);

  // --- Persistence.
  void SaveToIni(TCustomIniFile* ini, const std::string& section, int saveType) override;
  void LoadFromIni(TCustomIniFile* ini, const std::string& section, int saveType) override;

  // --- Printing.
  void BeginPrintCapture(bool plain);
  void EndPrintCapture();

  // --- Footer.
  void UpdateFooterTexts();
  void UpdateAverageLabel();
  void SetLabelActive(TFooterLabel label, bool on);
  void LayoutFooter();
  void FooterResize(int width, int fomWidth);
  void LabelMouseEnter(TFooterLabel label);
  void LabelMouseLeave(TFooterLabel label);
  void ResetLabelFonts();

  // --- Mouse. Positions are in the coordinates of the control the event came from.
  // A press anywhere in the window: the hover highlight ends, without the focus moving.
  void MouseActivate() { ResetLabelFonts(); }
  void SurfaceMouseDown(TObject* sender, TMouseButton button, unsigned shift, int x, int y);
  // A double click on panel `index` away from every hit zone.
  void PanelDoubleClick(int index);
  void lbTitleClick(int titleLeft, int titleTop, int titleHeight, int panelWidth);
  void LabelClick(TFooterLabel label);
  void lbStartNameClick();
  void lbStartValueClick();
  void lbStopValueClick();
  void lbPointsClick();
  void lbSweepTypeClick();
  void SweepTypeSelect(int item);
  void lbIFBWMouseUp(TMouseButton button);
  void IFBWSelect(int item);
  void lbSegmEditClick();
  void lbFixedStimClick();

  // The rectangle of a footer label inside the footer.
  TRect LabelRect(TFooterLabel label) const;

 private:
  class TPanelOwner : public ISubViewOwner {
   public:
    explicit TPanelOwner(TView& view) : View(view) {}
    virtual ~TPanelOwner() = default;
    int Divisions() const override { return View.Divisions; }
    bool Active() const override { return View.Active; }
    bool PrintMode() const override { return View.PrintMode; }
    bool ShowSegmBaseOrder() const override { return View.ShowSegmBaseOrder != 0; }
    bool ShowFailSign() const override { return View.ShowFailSign; }
    void RepaintPanel(TSubView& panel) override;

   private:
    TView& View;
  };

  TScanRange& Range() const;
  void Changed();
  void Apply(unsigned parts) const;
  void ShowPanels();
  void RepaintPanel(int index);
  void StartWatchDog(std::int64_t intervalMs);
  void StopWatchDog();
  void UpdateBadges();
  void UpdateFOMTexts();
  void LayoutFOMPanel();
  TEditRequest FooterRequest(TFooterLabel label) const;

  TPanelOwner PanelOwner{*this};
  TTimerId WatchDog = 0;
  std::uint32_t PendingPaints = 0;
  struct TPaintWaiter {
    int Panel;
    std::function<void()> Work;
  };
  std::vector<TPaintWaiter> PaintWaiters;
  void RunPaintWaiters();
  bool Destroying = false;
  bool LayoutRequested = false;
  bool LayoutPosted = false;
  bool GatheredLayout = false;
  // Lets a posted layout learn that its window is gone.
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};
