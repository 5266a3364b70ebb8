#pragma once
// The one way the program shows a modal dialog: opened window-modal, then the program's
// own pump until it closes, never a nested Qt loop of its own, so the event loop's
// shutdown ends the wait too. A shutdown meanwhile counts as Cancel.

class QDialog;

// Returns the dialog's result (QDialog::Accepted, QDialog::Rejected or a button's), or
// QDialog::Rejected when the program shuts down while it waits or there is no loop.
int runModal(QDialog& dialog);
