#pragma once
// What the operator interface shows around the mixer calibrations of TCalibrator: the save
// dialog that asks for the mixer network's file before SaveMixerS2P.

#include <string>

#include "core/DataFolders.h"

namespace MixerS2PDialog {
inline constexpr const char* Filter = "2-Port Touchstone files (*.s2p)|*.s2p|All files (*.*)|*.*";
inline constexpr const char* DefaultExt = "s2p";
inline constexpr const char* DefaultName = "CalMixer";
// The fixture-simulation folder, where de-embedding networks are looked up.
inline constexpr const char* InitialFolderName = "FixtureSim";
inline std::string InitialFolder() { return GetFixtureSimFolder(true); }
}  // namespace MixerS2PDialog
