#pragma once
// The bottom panel of the main window as the model sees it: `Cellar` with its splitter
// `CellarSplitter`, shown and hidden together, and whether the marker table on it is
// shown. The table editors' key pages show and hide their editor through the two
// functions here, so every editor leaves the panel the way the marker table expects.

class IBottomPanelEditor;
class TMain;

class IBottomPanel {
 public:
  virtual ~IBottomPanel() = default;
  // `Cellar` and `CellarSplitter`.
  virtual bool IsShown() const = 0;
  virtual void SetShown(bool shown) = 0;
  // The marker table's own visibility, whether the panel shows or not.
  virtual bool MarkerTableShown() const = 0;
  // Shown in front of the editors, or hidden; the panel itself is left as it is.
  virtual void SetMarkerTableShown(bool shown) = 0;
};

// The panel shown, then the editor shown, in front, its grid focused. Without an editor
// nothing changes.
void ShowBottomPanelEditor(TMain& main, IBottomPanelEditor* editor);
// The editor hidden; the panel stays only while the marker table is shown.
void HideBottomPanelEditor(TMain& main, IBottomPanelEditor* editor);
