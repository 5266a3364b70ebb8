/*
 * Hands the print keys' presses to the main window, except the date and time option, which is
 * flipped directly in its key's check mark.
 */
#include "ui/model/keys/PrintKeys.h"

#include "ui/model/Main.h"
#include "ui/model/keys/KeyContext.h"

void btPrintWithWordClick(KeyContext& context, KeyId) { context.Main.PrintWithWord(); }

void btPrintWithShellClick(KeyContext& context, KeyId) { context.Main.PrintWithShell(); }

void btPrintWithEmbeddedClick(KeyContext& context, KeyId) { context.Main.PrintScreenImage(false); }

void btPrintInvertedClick(KeyContext& context, KeyId) {
  // The current setting is read from the key, so the key must already show the true state when it
  // is pressed.
  context.Main.SetPrintInverted(!context.Keys.Checked(KeyId::btPrintInverted));
}

void btPrintTimeClick(KeyContext& context, KeyId) {
  context.Keys.SetChecked(KeyId::btPrintTime, !context.Keys.Checked(KeyId::btPrintTime));
}

void btPrintColorColorClick(KeyContext& context, KeyId key) {
  // A key outside the three returns before the page change, leaving palette and page untouched.
  switch (key) {
    case KeyId::btPrintColorColor: context.Main.SetPrintPalette(TPrintPalette::Color); break;
    case KeyId::btPrintGrayScale: context.Main.SetPrintPalette(TPrintPalette::Gray); break;
    case KeyId::btPrintBlackWhite: context.Main.SetPrintPalette(TPrintPalette::BlackWhite); break;
    default: return;
  }
  context.SetTopmost(PageId::bbPrint);
}

void RegisterPrintKeys(TKeyBindings& bindings) {
  bindings.BindClick(KeyId::btPrintWithWord, btPrintWithWordClick);
  bindings.BindClick(KeyId::btPrintWithShell, btPrintWithShellClick);
  bindings.BindClick(KeyId::btPrintWithEmbedded, btPrintWithEmbeddedClick);
  bindings.BindClick(KeyId::btPrintInverted, btPrintInvertedClick);
  bindings.BindClick(KeyId::btPrintTime, btPrintTimeClick);
  // A further palette key needs an entry here and a case in the shared handler; with the entry
  // alone, its press would do nothing.
  for (KeyId key : {KeyId::btPrintColorColor, KeyId::btPrintGrayScale, KeyId::btPrintBlackWhite}) {
    bindings.BindClick(key, btPrintColorColorClick);
  }
}
