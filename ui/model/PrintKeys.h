#pragma once
// The handlers of the "Print" and "Print Color" pages, as plain functions of the main
// window's model and the soft keys.

#include "ui/model/SoftKeyTable.h"

class ISoftKeys;
class TMain;

// "Print" / "MS Word", "Windows" and "Embedded".
void btPrintWithWordClick(TMain& main);
void btPrintWithShellClick(TMain& main);
void btPrintWithEmbeddedClick(TMain& main);
// "Invert Image": the opposite of the key's check state.
void btPrintInvertedClick(TMain& main, ISoftKeys& keys);
// "Print Date & Time" toggles its key.
void btPrintTimeClick(ISoftKeys& keys);
// "Color", "Gray Scale" and "Black & White" share it: the pressed key checked, then back to
// the "Print" page.
void btPrintColorColorClick(TMain& main, ISoftKeys& keys, KeyId pressed);
