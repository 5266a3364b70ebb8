// Fixture simulation of one stored point: port impedance conversion, de-embedding and
// embedding. Until the fixture networks are sampled at the sweep points these steps leave
// the point as the error correction left it.

#include "engine/ScanRange.h"

void TScanRange::ApplyZConversion(int, int) {}

void TScanRange::ApplyDeembedding(int, int) {}

void TScanRange::ApplyEmbedding(int, int) {}
