#pragma once
// The small computations of the levelling and compression procedures, apart so that they
// can be checked directly.

#include <vector>

// Setting 18 steps (dB) above the test-level setting drives the port 18 dB lower; a
// receiver that follows the source linearly drops by as much as the meter.
inline constexpr int CompressionStepOffset = 18;
// Both drops must lie within this window (inclusive) for a compression point to count.
inline constexpr double MinCompressionDrop = 15;
inline constexpr double MaxCompressionDrop = 21;

// How far the meter level fell from the test level to the level 18 steps above it.
double MeterDrop(double testLevelDbm, double meterDbm);
// How far the receiver level fell between the reference and the compression pass.
double ReceiverDrop(double referenceDb, double compressedDb);
// A drop inside 15..21 dB (a NaN is outside).
bool DropInWindow(double drop);
// The receiver's compression: what the meter saw fall less what the receiver saw fall.
double CompressionValue(double meterDrop, double receiverDrop);

// The watts a power-sensor trace shows for a level in dBm.
double SensorWattsFromDbm(double dbm);

// The power estimated from reference-receiver readings: 20 log10 R + K point by point
// (a zero reading gives -inf, which the plausibility check reports). The result has the
// size of the shorter list.
std::vector<double> PowerFromReceiver(const std::vector<double>& r, const std::vector<double>& k);
// The meter-to-receiver offsets K = P - 20 log10 R point by point, sized the same way.
std::vector<double> MeterReceiverOffsets(const std::vector<double>& p, const std::vector<double>& r);

// The step setting that brings the port near the sensor's floor at the DAC offset code:
// trunc(10 - floor).
int StepForSensorFloor(double floorDbm);
