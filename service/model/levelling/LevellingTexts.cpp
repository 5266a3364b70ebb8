/*
 * Builds the window texts that carry a port number or a level. Ports come in 0-based and are shown
 * 1-based, and levels go through FormatShortest so that no trailing zeros appear.
 */
#include "service/model/levelling/LevellingTexts.h"

#include "core/FloatText.h"

// The name must bring its own leading space, as the caption constants do: port 0 with
// TestLevelCaption gives "Port 1 Test Power Level".
std::string LevellingCaption(int port, const char* name) { return "Port " + std::to_string(port + 1) + name; }

std::string PowerAtStepText(int step) { return "Power Measurement (Step Att = " + std::to_string(step) + " dB)..."; }

std::string RAtStepText(int step) { return "R-Channel Measurement (Step Att = " + std::to_string(step) + " dB)..."; }

std::string CalibratingTestLevelText(double testLevel) {
  return "Calibration:   " + FormatShortest(testLevel) + " dBm...";
}

std::string TestLevelErrorText(double testLevel) {
  return "*** Calibration " + FormatShortest(testLevel) + " dBm Error ***";
}

// The number follows "Port" directly, so port 1 reads "Source Port2 Test Level Not Calibrated".
std::string TestLevelMissingText(int port) {
  return "Source Port" + std::to_string(port + 1) + " Test Level Not Calibrated";
}

std::string RCompressionText(double testLevel) {
  return "R-Receiver Compression at " + FormatShortest(testLevel) + " dBm...";
}

std::string RCompressionMissingText(int port) {
  return "Not Measured Compression Receiver R" + std::to_string(port + 1);
}

std::string TCompressionText(double testLevel) {
  return "T-Receiver Compression at " + FormatShortest(testLevel) + " dBm...";
}
