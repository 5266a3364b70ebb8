#pragma once
// What the main window's model asks of its frame, the widgets around it: the sixteen
// channel windows on the graph area, the status panels, the soft-key panel and the
// window itself. The frame of the program implements it with widgets; tests record.

#include <string>

#include "core/ScreenUtils.h"
#include "ui/model/PrintServices.h"
#include "ui/model/softkeys/SoftKeyTable.h"

class ISoftKeys;

class TView;

// The status-bar panels, left ones from the left edge, then right ones from the right edge.
enum class TStatusPanel : int {
  DateTime,
  FactCal,
  FOMAdjProgress,
  CalProgress,
  PowerModuleError,
  PowerSensor,
  Temperature,
  SerialN,
  Ready,
  ScannerStatus,
  ExtRef,
  RFOff,
  UpdateOff,
  // The program cancelled an edit the operator had open (and held a key meant for it).
  EditCancelled,
};
inline constexpr int StatusPanelCount = 14;

class IMainFrame {
 public:
  virtual ~IMainFrame() = default;

  // --- Channel windows.
  // Makes channel window `index` (named "View" and the index, the index as its Tag) with
  // its channel on the graph area, hidden; the model installs its events.
  virtual TView* CreateView(int index) = 0;
  // Frees the sixteen channel windows and their channels.
  virtual void FreeViews() = 0;
  // The graph area's client rectangle, at 0, 0.
  virtual TRect GraphAreaClient() const = 0;
  virtual void SetViewBounds(int index, const TRect& bounds) = 0;
  // Shows or hides an enabled window for the placement (maximising hides the others).
  virtual void SetViewVisible(int index, bool visible) = 0;

  // --- Window and panels.
  // The window caption and the sub-caption of the main page's title key.
  virtual void SetCaption(const std::string& banner, const std::string& modelName) = 0;
  // The form's captions into the interface language.
  virtual void TranslateForm() = 0;
  // A status panel's text, visibility or warning state changed (read from the model).
  virtual void StatusChanged(TStatusPanel panel) = 0;
  // The panel is painted now, before the loop turns again: a long operation that follows
  // shows its state at once.
  virtual void PaintStatusNow(TStatusPanel) {}
  // The left frame (graph area, menu bar, status bar) takes mouse input or not.
  virtual void SetLeftFrameEnabled(bool enabled) = 0;
  // The whole window, soft keys included, takes input or not.
  virtual void SetWindowEnabled(bool) {}
  // The soft-key panel width (its spacer included), the soft-key and the status font
  // sizes.
  virtual void ApplyDisplaySizing(int panelWidth, int softKeyFontSize, int statusFontSize) = 0;
  virtual void RefreshMarkerTable() = 0;

  // --- What the display and marker settings change beyond the keys.
  // Full screen: a window without border over the whole screen; off: a sizeable window.
  virtual void ApplyFullScreen(bool on) { (void)on; }
  // The menu bar above the graph area shown or hidden; the graph area takes the rest.
  virtual void SetMenuBarVisible(bool visible) { (void)visible; }
  // The menu bar's colour and its font colour, system colours resolved.
  virtual void SetMenuBarColors(TColor color, TColor fontColor) {
    (void)color;
    (void)fontColor;
  }
  virtual void SetMarkerTableFontHeight(int pixels) { (void)pixels; }

  // --- Soft keys and pointer.
  // The main page topmost, its title key focused.
  virtual void ShowRootPage() = 0;
  // Ends an open soft-key edit without applying it: its key acts on the active channel,
  // trace or marker, which the program is about to change or has changed under it.
  virtual void CancelSoftKeyEdits() {}
  // The model changed: every open editor whose number means something else now than when
  // it opened (a soft key's value, a marker readout, a footer or title line, a table
  // cell: TEditMeaning) ends without applying.
  virtual void EndEditsWhoseMeaningMoved() {}
  // The program gives the panel back to the operator (a client's return to local): a key
  // on its way to an edit the program cancelled is held no longer.
  virtual void PanelGivenBack() {}
  // Whether an open editor is writing the operator's own value or step at this moment:
  // what it changes (a key that edits the active trace's number, say) is the operator's.
  virtual bool OperatorWriting() const { return false; }
  // Focus to the page topmost at the main page's place.
  virtual void FocusSoftKeys() = 0;
  // The soft-key pages and keys by id; none in a frame without them.
  virtual ISoftKeys* Keys() { return nullptr; }
  // Hides and drops the page's last key for the rest of the run.
  virtual void RemoveLastButton(PageId) {}
  virtual int ScreenWidth() const = 0;
  // The mouse pointer to the screen's bottom-right corner, where the platform allows it.
  virtual void MovePointerToCorner() = 0;
  // The graphs' own cursors, drawn and registered before any window shows one.
  virtual void LoadCustomCursors() {}
  // The window paints from now on, if its first paint was held (the program holds it from
  // the first show until the instrument's session is opening).
  virtual void ReleaseFirstPaint() {}

  // --- Print capture (the channel windows are the model's part).
  // The marker table and the splitter remember their colours and take the palette's; the
  // marker table starts its print capture, plain for black and white.
  virtual void BeginPrintAreaCapture(TPrintPalette) {}
  // Gives back whatever BeginPrintAreaCapture changed.
  virtual void EndPrintAreaCapture() {}
  // The print area with its children painted below the date stamp's band (no band without
  // the stamp). Empty in a frame without widgets.
  virtual TScreenImage RenderPrintArea(bool dateStamp) {
    (void)dateStamp;
    return {};
  }

  // --- The keyboard's soft-key press (TMain::PressSoftKeyAt); false in a frame without
  // soft keys.
  virtual bool PressSoftKeyAt(int position) {
    (void)position;
    return false;
  }
};
