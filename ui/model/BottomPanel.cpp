/*
 * RefillEditorTables runs before the editor is shown, so its grid fills from current tables; on
 * hiding, the marker table's own visibility decides whether the panel stays.
 */
#include "ui/model/BottomPanel.h"

#include "ui/model/BottomPanelEditors.h"
#include "ui/model/Main.h"

void ShowBottomPanelEditor(TMain& main, IBottomPanelEditor* editor) {
  if (!editor) return;
  main.RefillEditorTables();
  if (main.Cellar) main.Cellar->SetShown(true);
  editor->SetShown(true);
  editor->BringToFront();
  editor->FocusGrid();
}

void HideBottomPanelEditor(TMain& main, IBottomPanelEditor* editor) {
  if (!editor) return;
  editor->SetShown(false);
  if (main.Cellar) main.Cellar->SetShown(main.Cellar->MarkerTableShown());
}
