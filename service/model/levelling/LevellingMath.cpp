/*
 * Stateless formulas for level drops, compression and the conversion between receiver readings and
 * dBm; the list functions work point by point and stop at the shorter input.
 */
#include "service/model/levelling/LevellingMath.h"

#include <algorithm>
#include <cmath>

#include "core/DbAngle.h"
#include "core/Types.h"

double MeterDrop(double testLevelDbm, double meterDbm) { return testLevelDbm - meterDbm; }

double ReceiverDrop(double referenceDb, double compressedDb) { return referenceDb - compressedDb; }

bool DropInWindow(double drop) { return drop >= MinCompressionDrop && drop <= MaxCompressionDrop; }

// A meter drop of 18 dB with a receiver drop of 17.8 dB gives 0.2 dB.
double CompressionValue(double meterDrop, double receiverDrop) { return meterDrop - receiverDrop; }

// The factor 0.001 turns milliwatts into watts: 10 dBm is 10 mW, so 0.01 W.
double SensorWattsFromDbm(double dbm) { return std::pow(10.0, dbm / 10) * 0.001; }

std::vector<double> PowerFromReceiver(const std::vector<double>& r, const std::vector<double>& k) {
  std::vector<double> p(std::min(r.size(), k.size()));
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = DbOfMagnitude(r[i]) + k[i];
  return p;
}

std::vector<double> MeterReceiverOffsets(const std::vector<double>& p, const std::vector<double>& r) {
  std::vector<double> k(std::min(p.size(), r.size()));
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = p[i] - DbOfMagnitude(r[i]);
  return k;
}

// A floor of -20.5 dBm gives 30.5, cut to 30.
int StepForSensorFloor(double floorDbm) { return SaturatingCast<int>(10 - floorDbm); }
