/*
 * Turns presses of the print keys into calls on the main window's model: a print by one of three
 * routes, the inversion or the palette. The date key differs, as the check state it flips in the
 * soft keys is all it changes.
 */
#include "ui/model/PrintKeys.h"

#include "ui/model/Main.h"
#include "ui/model/SoftKeys.h"

void btPrintWithWordClick(TMain& main) { main.PrintWithWord(); }

void btPrintWithShellClick(TMain& main) { main.PrintWithShell(); }

void btPrintWithEmbeddedClick(TMain& main) { main.PrintScreenImage(false); }

void btPrintInvertedClick(TMain& main, ISoftKeys& keys) {
  main.SetPrintInverted(!keys.Checked(KeyId::btPrintInverted));
}

void btPrintTimeClick(ISoftKeys& keys) { keys.SetChecked(KeyId::btPrintTime, !keys.Checked(KeyId::btPrintTime)); }

void btPrintColorColorClick(TMain& main, ISoftKeys& keys, KeyId pressed) {
  switch (pressed) {
    case KeyId::btPrintColorColor: main.SetPrintPalette(TPrintPalette::Color); break;
    case KeyId::btPrintGrayScale: main.SetPrintPalette(TPrintPalette::Gray); break;
    case KeyId::btPrintBlackWhite: main.SetPrintPalette(TPrintPalette::BlackWhite); break;
    // Any other key leaves both the palette and the topmost page as they are.
    default: return;
  }
  keys.SetTopmost(PageId::bbPrint, true);
}
