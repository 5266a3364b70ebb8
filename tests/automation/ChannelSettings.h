#pragma once
// A channel's settings as the state store writes them, for comparing a channel before and
// after a calibration that must leave them alone.

#include "core/FastIni.h"
#include "traces/Channel.h"

inline TStrings ChannelSettings(TChannel& channel) {
  TFastIni ini("");
  channel.SaveToIni(&ini, "Channel0", 1);
  return ini.GetStrings();
}

// The settings once they have been through a store and back, as the calibrator's restore
// puts them: a reload writes the time-domain limits back with fewer digits, which changes
// no setting.
inline TStrings ReloadedChannelSettings(TChannel& channel) {
  TFastIni ini("");
  channel.SaveToIni(&ini, "Snapshot", 3);
  channel.LoadFromIni(&ini, "Snapshot", 3);
  return ChannelSettings(channel);
}
