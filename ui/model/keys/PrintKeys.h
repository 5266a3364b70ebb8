#pragma once
// The keys of the "Print" and "Print Color" pages: the four destinations of a screen
// capture and the print settings, which are the keys' own check states.

#include "ui/model/keys/KeyBindings.h"

// "Print" / "MS Word", "Windows" and "Embedded".
void btPrintWithWordClick(KeyContext& context, KeyId key);
void btPrintWithShellClick(KeyContext& context, KeyId key);
void btPrintWithEmbeddedClick(KeyContext& context, KeyId key);
// "Invert Image": the opposite of the key's check state.
void btPrintInvertedClick(KeyContext& context, KeyId key);
// "Print Date & Time" toggles its key.
void btPrintTimeClick(KeyContext& context, KeyId key);
// "Color", "Gray Scale" and "Black & White" share it: the pressed key checked, then back to
// the "Print" page.
void btPrintColorColorClick(KeyContext& context, KeyId key);

void RegisterPrintKeys(TKeyBindings& bindings);
