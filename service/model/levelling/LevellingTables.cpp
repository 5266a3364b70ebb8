/*
 * Sizes, empties and checks the per-port result tables. The struct holds references, so each
 * change lands directly in the vectors of their owner. A table's size is its only mark of
 * validity: the checks compare it with the point count and do not look at the values.
 */
#include "service/model/levelling/LevellingTables.h"

// One value shared by both ports; it changes for as long as the program runs.
double DacGain = InitialDacGain;

namespace {

// Ports outside 0..1 have no tables.
bool LevellingPortOk(int port) { return port == 0 || port == 1; }

std::size_t LevellingSlot(int port) { return static_cast<std::size_t>(port); }

// A negative count becomes 0 here, because cast directly to size_t it would ask for an enormous
// table.
std::size_t LevellingCount(int points) { return points > 0 ? static_cast<std::size_t>(points) : 0; }

}  // namespace

// Once sized, HasTestLevel already answers true although the entries are zeros, so a run that does
// not finish must call EmptyTestLevel.
void TLevellingTables::SizeTestLevel(int port, int points) {
  if (!LevellingPortOk(port)) return;
  const std::size_t p = LevellingSlot(port), n = LevellingCount(points);
  TLDacCodes[p].assign(n, 0);
  TLStepSettings[p].assign(n, 0);
  TLPowers[p].assign(n, 0.0);
}

void TLevellingTables::EmptyTestLevel(int port) {
  if (!LevellingPortOk(port)) return;
  const std::size_t p = LevellingSlot(port);
  TLDacCodes[p].clear();
  TLStepSettings[p].clear();
  TLPowers[p].clear();
}

void TLevellingTables::SizeRCompression(int port, int points) {
  if (!LevellingPortOk(port)) return;
  const std::size_t p = LevellingSlot(port), n = LevellingCount(points);
  RCompMeterLevels[p].assign(n, 0.0);
  RCompRefLevels[p].assign(n, 0.0);
}

void TLevellingTables::EmptyRCompression(int port) {
  if (!LevellingPortOk(port)) return;
  const std::size_t p = LevellingSlot(port);
  RCompMeterLevels[p].clear();
  RCompRefLevels[p].clear();
}

bool TLevellingTables::HasTestLevel(int port, int points) const {
  // Without the test for zero points, emptied tables would match an empty range and pass as a
  // result.
  if (!LevellingPortOk(port) || points <= 0) return false;
  const std::size_t p = LevellingSlot(port), n = LevellingCount(points);
  return TLDacCodes[p].size() == n && TLStepSettings[p].size() == n && TLPowers[p].size() == n;
}

bool TLevellingTables::HasRCompression(int port, int points) const {
  if (!LevellingPortOk(port) || points <= 0) return false;
  const std::size_t p = LevellingSlot(port), n = LevellingCount(points);
  return RCompMeterLevels[p].size() == n && RCompRefLevels[p].size() == n;
}
