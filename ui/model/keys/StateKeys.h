#pragma once
// The "Save/Recall" family: the ten numbered states and "Autorecall" saved and recalled by
// name, states in any file, the deletion of state files, the four channel registers, the
// save type; and on the system pages the preset's confirmation and the EEPROM form.

#include <string>

#include "ui/model/keys/KeyBindings.h"

// The state file filter of the "File..." dialogs and of the deletion dialog.
inline constexpr const char* StateFileFilter = "State files (*.sta)|*.sta|All files (*.*)|*.*";

// The state name a numbered save or recall key stands for ("State01".."State10",
// "Autorecall"), by the key's identity; empty for any other key.
std::string StateNameOfKey(KeyId key);
// A state file "*.sta" (any letter case) that could be deleted: a file or a link, in the
// "State" folder, which is not made.
bool AnyStateFileExists();

void bbStateShow(KeyContext& context, PageId page);
// Also the show handler of "Save Channel" and "Recall Channel", whose keys it leaves to
// the channel registers' synchroniser.
void bbSaveSelectShow(KeyContext& context, PageId page);
void bbRecallSelectShow(KeyContext& context, PageId page);

void btSaveState01Click(KeyContext& context, KeyId key);
void btSaveStateFileClick(KeyContext& context, KeyId key);
void btRecallState1Click(KeyContext& context, KeyId key);
void btRecallStateFileClick(KeyContext& context, KeyId key);
void btDeleteStateFileClick(KeyContext& context, KeyId key);
void btDeleteAllStateFilesClick(KeyContext& context, KeyId key);

void btSaveChannelAClick(KeyContext& context, KeyId key);
void btClearChannelsClick(KeyContext& context, KeyId key);
void btRecallChannelAClick(KeyContext& context, KeyId key);
void btSaveTypeStateClick(KeyContext& context, KeyId key);

void btResetOKClick(KeyContext& context, KeyId key);
void btPresetCancelClick(KeyContext& context, KeyId key);
void btEEPROMClick(KeyContext& context, KeyId key);

void RegisterStateKeys(TKeyBindings& bindings);
