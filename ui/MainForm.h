#pragma once
// The main window's frame: the soft-key panel on the right, and left of it the menu bar,
// the print area with the graph area where the sixteen channel windows live and the
// bottom panel with the marker table, and the status bar with its panels. It follows the
// model TMain, which it shows, through IMainFrame.

#include <QLabel>
#include <QMargins>
#include <QRect>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "core/AppContext.h"
#include "display/ViewFrame.h"
#include "ui/model/Main.h"
#include "ui/model/MainFrame.h"

class IBottomPanel;
class TBorder;
class TKvzButtonBar;
class TMainMenuBar;
class TMarkerTable;
class TKeyBinder;
class TShortcutFilter;
class TSoftKeyTree;

class TMainForm : public QWidget, public IMainFrame {
 public:
  // Builds the frame and becomes the model's frame.
  explicit TMainForm(TMain& main);
  // The model's shutdown, if it has not run, while the frame still exists.
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  TMain& Model;

  QWidget* SoftKeyBar;
  QWidget* ControlPanelBevel;
  // The soft-key pages and keys, built from the catalogue.
  std::unique_ptr<TSoftKeyTree> Tree;
  // The key handlers on the pages; dropped before the pages.
  std::unique_ptr<TKeyBinder> Binder;
  // The keyboard's shortcuts and the remote states' lock, on the whole application.
  std::unique_ptr<TShortcutFilter> Shortcuts;
  TKvzButtonBar* bbMain;
  QWidget* pnLeftFrame;
  QWidget* tbMainMenu;
  TMainMenuBar* MenuBar;
  QWidget* pnPrintArea;
  QWidget* plGraphArea;
  QWidget* CellarSplitter;
  QWidget* Cellar;
  TMarkerTable* MarkerTable;
  // Cellar and its splitter as the model shows and hides them.
  std::unique_ptr<IBottomPanel> CellarPanel;
  TBorder* plStatus;
  std::array<TBorder*, StatusPanelCount> StatusPanels{};
  std::array<QLabel*, StatusPanelCount> StatusLabels{};
  std::array<TViewFrame*, TMain::ViewCount> ViewWidgets{};

  // The window's close: the program's end when set, else the model's close query. The
  // close is always accepted.
  std::function<void()> OnCloseQuery;

  TBorder* Panel(TStatusPanel panel) const { return StatusPanels[static_cast<std::size_t>(panel)]; }
  QLabel* Label(TStatusPanel panel) const { return StatusLabels[static_cast<std::size_t>(panel)]; }
  // Places every panel again for the current sizes (the layouts of nested panels too).
  void Relayout();

  // IMainFrame.
  TView* CreateView(int index) override;
  void FreeViews() override;
  TRect GraphAreaClient() const override;
  void SetViewBounds(int index, const TRect& bounds) override;
  void SetViewVisible(int index, bool visible) override;
  void SetCaption(const std::string& banner, const std::string& modelName) override;
  void TranslateForm() override;
  void StatusChanged(TStatusPanel panel) override;
  void PaintStatusNow(TStatusPanel panel) override;
  void SetLeftFrameEnabled(bool enabled) override;
  void SetWindowEnabled(bool enabled) override;
  void ApplyDisplaySizing(int panelWidth, int softKeyFontSize, int statusFontSize) override;
  void RefreshMarkerTable() override;
  // On: frameless over the whole screen; off: framed, fitted to the work area when larger.
  void ApplyFullScreen(bool on) override;
  void SetMenuBarVisible(bool visible) override;
  void SetMenuBarColors(TColor color, TColor fontColor) override;
  void SetMarkerTableFontHeight(int pixels) override;
  void ShowRootPage() override;
  void CancelSoftKeyEdits() override;
  bool OperatorWriting() const override;
  void PanelGivenBack() override;
  void EndEditsWhoseMeaningMoved() override;
  void FocusSoftKeys() override;
  ISoftKeys* Keys() override;
  void RemoveLastButton(PageId page) override;
  int ScreenWidth() const override;
  void MovePointerToCorner() override;
  void LoadCustomCursors() override;
  void ReleaseFirstPaint() override;
  // Until ReleaseFirstPaint: the splash covers the window while the start-up goes on, and
  // its first paint would only delay the session's opening.
  void HoldFirstPaint();
  void BeginPrintAreaCapture(TPrintPalette palette) override;
  void EndPrintAreaCapture() override;
  TScreenImage RenderPrintArea(bool dateStamp) override;
  // The page in front: 0 its title key, 1..11 the control at that place, executed.
  bool PressSoftKeyAt(int position) override;
  // The title key of the page on screen, or null while no page is.
  QWidget* TitleOfShownPage() const;
  // A modal box of the program has closed: the keyboard stays where the window gives it
  // back, unless there is none or it is hidden, disabled or on a page underneath.
  void KeyboardAfterBox();

  // The stamp: the system's short date, a blank, its long time.
  std::string PrintStampText() const;
  // Tests: the stamp's text in place of the clock's, and a step run just before the print
  // area is painted (a throw there is a failed render).
  std::function<std::string()> PrintStamp;
  std::function<void()> OnRenderPrintArea;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildSoftKeyBar();
  // After the window was hidden and shown again or (partly) disabled: the keyboard goes to
  // the title key of the page on screen, unless a widget that may keep it holds it. A
  // window that is not active keeps it as the widget it gives the keyboard when it is
  // activated again.
  void KeepKeyboardOnShownPage();
  // What may keep the keyboard when it moves as a side effect of the program's own step:
  // an editor open on the page on screen, and a shown, enabled widget of the left frame
  // (a table, its cell editor, the marker and footer editors).
  bool MayKeepKeyboard(const QWidget* holder) const;
  // Shows the window that a change of its flags hid, active again when it was, the
  // keyboard on the page on screen.
  void ShowAgain(bool wasActive);
  void BuildStatusBar();
  void SizePanel(TStatusPanel panel);
  int StatusFontSize = 11;
  int SoftKeyFontSize = 11;
  // Where the window was, and its frame, before full screen came on: full screen off
  // brings it back (an invalid rectangle when full screen was on from the start; no frame
  // when the window had not been shown yet).
  QRect WindowedGeometry;
  std::optional<QMargins> WindowFrame;
  // Full screen went off with a guessed frame: the window is fitted again once the window
  // manager has framed it (the window is painted, moved or activated after that).
  bool FitWhenFramed = false;
  void FitFramedWindow();
  // The window where the program puts it: full screen, back from it, fitted to the work
  // area.
  void PlaceWindow(const QRect& placed);
  // Set while the model places the channel windows for the graph area's own resize.
  bool ViewsFollowGraphArea = false;
  // Set while the program lays the window out anew for a reason of its own (the menu bar,
  // the bottom panel, the status bar's font come or go or change): the channel windows
  // that follow the graph area then take a size the operator did not give them.
  bool ProgramLaysOut = false;
  // Runs the program's change of the window's panels, then places everything again.
  void RelayoutForProgram(const std::function<void()>& change = {});
  bool PaintHeld = false;
  // An expose came while the paint was held: one is sent once it is released.
  bool ExposeHeld = false;
  // What a print capture changed of the marker table and the splitter.
  struct TSavedPrintLook {
    bool Saved = false;
    TColor TableColor = 0;
    TColor SplitterColor = 0;
    bool SplitterFilled = false;
  };
  TSavedPrintLook SavedPrint;
};

inline constexpr TModuleRef<TMainForm> MainForm{};
