#pragma once
// The data export keys of "Save/Recall": the active channel's Touchstone file with its
// type, number format and one-port file port, and the active trace's CSV file.

#include "ui/model/keys/KeyBindings.h"

// Both type keys: the type by the key's position on "Touchstoune Type".
void btTouchTypeS1PClick(KeyContext& context, KeyId key);
// The three format keys: the format by the key's position on "Touchstoune Format".
void btTouchFormatRIClick(KeyContext& context, KeyId key);
// "Select Port (s1p)": the other port.
void btS1PPortClick(KeyContext& context, KeyId key);
// The Touchstone file of the active channel, then the note on unmeasured columns.
void btSaveS2PFileClick(KeyContext& context, KeyId key);
void btSaveTraceClick(KeyContext& context, KeyId key);

void RegisterExportKeys(TKeyBindings& bindings);
