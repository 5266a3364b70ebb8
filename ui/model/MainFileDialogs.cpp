#include "ui/model/Main.h"

// Places where the window may prepare for a file dialog and recover from it; the window
// needs neither yet.
void TMain::BeforeFileDialog() {}

void TMain::AfterFileDialog(PageId) {}
