#pragma once
// The texts the levelling and compression procedures show in the service window. Levels
// are written in their shortest decimal form ("10", "-2.5").

#include <string>

// Window captions after "Port " and the port number.
inline constexpr const char* TestLevelCaption = " Test Power Level";
inline constexpr const char* RCompressionCaption = " R-Receiver Compression";
inline constexpr const char* TCompressionCaption = " T-Receiver Compression";
inline constexpr const char* PowerMinimumCaption = " Power Minimum";
inline constexpr const char* PortPowerCaption = " Power Measurement";
// "Port " + (port + 1) + name.
std::string LevellingCaption(int port, const char* name);

inline constexpr const char* PowerMeasurementErrorText = "*** Power Mesurement Error ***";
inline constexpr const char* RCompressionErrorText = "*** R-Receiver Compression Mesurement Error ***";
inline constexpr const char* TCompressionErrorText = "*** T-Receiver Compression Mesurement Error ***";
inline constexpr const char* PortPowerProgressText = " Power Measurement in Progress...";

std::string PowerAtStepText(int step);
std::string RAtStepText(int step);
std::string CalibratingTestLevelText(double testLevel);
std::string TestLevelErrorText(double testLevel);
// `port` 0-based.
std::string TestLevelMissingText(int port);
std::string RCompressionText(double testLevel);
std::string RCompressionMissingText(int port);
std::string TCompressionText(double testLevel);
