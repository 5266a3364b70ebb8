// Fixture simulation of one stored point: port impedance conversion, de-embedding and
// embedding of two-port networks read from Touchstone files. Each works on the point's
// 2 x 2 S-matrix and writes back the columns of the source ports the sweep measures.

#include <cmath>

#include "core/ComplexMath.h"
#include "engine/CalKitsBase.h"
#include "engine/ranges/ScanRange.h"

namespace {

// Mode 1 acts on the port-1 reply; modes 2 and 3 on the port-2 reply, which in mode 3
// follows the port-1 reply of the same point.
bool ActsOnReply(std::uint8_t mode, int sourcePort) {
  return (mode == 1 && sourcePort == 0) || ((mode == 2 || mode == 3) && sourcePort == 1);
}

// Row by row: S11, S12, S21, S22.
TMatrix2x2 Diagonal(const TComplex& d1, const TComplex& d2) { return {{d1, TComplex(), TComplex(), d2}}; }

TMatrix2x2 Identity() { return Diagonal(TComplex(1.0), TComplex(1.0)); }

TMatrix2x2 PointMatrix(const TScanPoint& p) { return {{p.S11, p.S12, p.S21, p.S22}}; }

TMatrix2x2 NetworkMatrix(const TFixtPoint& f) { return {{f.S11, f.S12, f.S21, f.S22}}; }

// The network turned round: its port 2 faces the device, its port 1 the instrument.
TMatrix2x2 PortsExchanged(const TFixtPoint& f) { return {{f.S22, f.S21, f.S12, f.S11}}; }

// In modes 1 and 2 only the swept source port's column is written; the other column keeps
// whatever it held.
void WriteBack(TScanPoint& p, std::uint8_t mode, int sourcePort, const TMatrix2x2& n) {
  if ((mode == 1 && sourcePort == 0) || (mode == 3 && sourcePort == 1)) {
    p.S11 = n(0, 0);
    p.S21 = n(1, 0);
  }
  if ((mode == 2 || mode == 3) && sourcePort == 1) {
    p.S12 = n(0, 1);
    p.S22 = n(1, 1);
  }
}

}  // namespace

void TScanRange::ApplyZConversion(int sourcePort, int point) {
  TScanPoint* p = ScanPoint(point);
  if (!p || !ActsOnReply(ZConvMode, sourcePort)) return;
  // Read at every point: a change of the system impedance takes effect at once.
  const double z0 = GetSystemZ0();
  const double from[2] = {z0, z0};
  WriteBack(*p, ZConvMode, sourcePort, RenormalizeS2x2(PointMatrix(*p), from, ZConvValue.data()));
}

void TScanRange::ApplyDeembedding(int sourcePort, int point) {
  TScanPoint* p = ScanPoint(point);
  if (!p || !ActsOnReply(DeembMode, sourcePort)) return;
  // Measured: port 1 -> A -> device -> B -> port 2; the inverse cascades strip A and B.
  TMatrix2x2 ta = Identity();
  TMatrix2x2 tb = Identity();
  if (FixtureApplies(DeembEnabled[0], DeembNetwork[0]))
    ta = MatrixInverse2x2(SToT(NetworkMatrix(FixtureCopy(DeembRange[0], DeembNetwork[0])->Point(point))));
  if (FixtureApplies(DeembEnabled[1], DeembNetwork[1]))
    tb = MatrixInverse2x2(SToT(NetworkMatrix(FixtureCopy(DeembRange[1], DeembNetwork[1])->Point(point))));
  const TMatrix2x2 t = MatrixMultiply2x2(MatrixMultiply2x2(ta, SToT(PointMatrix(*p))), tb);
  WriteBack(*p, DeembMode, sourcePort, TToS(t));
}

void TScanRange::ApplyEmbedding(int sourcePort, int point) {
  TScanPoint* p = ScanPoint(point);
  if (!p || !ActsOnReply(EmbMode, sourcePort)) return;
  // Port 1 -> A -> device -> B' -> port 2: the port-2 file's own port 2 faces the device,
  // the opposite orientation to de-embedding.
  TMatrix2x2 ta = Identity();
  TMatrix2x2 tb = Identity();
  if (FixtureApplies(EmbEnabled[0], EmbNetwork[0]))
    ta = SToT(NetworkMatrix(FixtureCopy(EmbRange[0], EmbNetwork[0])->Point(point)));
  if (FixtureApplies(EmbEnabled[1], EmbNetwork[1]))
    tb = SToT(PortsExchanged(FixtureCopy(EmbRange[1], EmbNetwork[1])->Point(point)));
  const TMatrix2x2 t = MatrixMultiply2x2(MatrixMultiply2x2(ta, SToT(PointMatrix(*p))), tb);
  WriteBack(*p, EmbMode, sourcePort, TToS(t));
}

bool TScanRange::FixtureApplies(std::uint8_t enabled, const TFixtParam& network) {
  return enabled != 0 && !network.Frequencies.empty();
}

void TScanRange::BuildFixtureRange(TOwned<TFixtRange>& out, const TFixtParam& network) const {
  TOwned<TFixtRange> copy = MakeOwned<TFixtRange>(Sweep);
  for (int i = 0; i < copy->Count(); ++i) {
    TFixtPoint& f = copy->Point(i);
    network.Interpolate(ScanPoint(i)->Frequency, f.S11, f.S21, f.S12, f.S22);
  }
  out = std::move(copy);
}

TFixtRange* TScanRange::FixtureCopy(TOwned<TFixtRange>& copy, const TFixtParam& network) {
  if (!copy || copy->Count() != Count()) BuildFixtureRange(copy, network);
  return copy.get();
}

TFixtFileFault TScanRange::LoadNetworkFile(int port, const std::string& file, std::array<TFixtParam, 2>& networks,
                                           std::array<TOwned<TFixtRange>, 2>& copies,
                                           std::array<std::uint8_t, 2>& enabled, std::array<std::string, 2>& names) {
  CheckPort(port);
  TFixtParam network;
  const TFixtFileFault fault = network.LoadFromFile(file);
  TakeNetwork(port, std::move(network), file, networks, copies, enabled, names);
  return fault;
}

void TScanRange::TakeNetwork(int port, TFixtParam&& network, const std::string& file,
                             std::array<TFixtParam, 2>& networks, std::array<TOwned<TFixtRange>, 2>& copies,
                             std::array<std::uint8_t, 2>& enabled, std::array<std::string, 2>& names) {
  CheckPort(port);
  copies[port].Reset();
  networks[port] = std::move(network);
  if (networks[port].Frequencies.empty()) {
    enabled[port] = 0;
    names[port].clear();
  } else {
    names[port] = file;
  }
  NotifyProcessingChange();
}

void TScanRange::TakeDeembNetwork(int port, TFixtParam network, const std::string& file) {
  TakeNetwork(port, std::move(network), file, DeembNetwork, DeembRange, DeembEnabled, DeembFile);
}

void TScanRange::TakeEmbNetwork(int port, TFixtParam network, const std::string& file) {
  TakeNetwork(port, std::move(network), file, EmbNetwork, EmbRange, EmbEnabled, EmbFile);
}

TFixtFileFault TScanRange::LoadDeembFile(int port, const std::string& file) {
  return LoadNetworkFile(port, file, DeembNetwork, DeembRange, DeembEnabled, DeembFile);
}

TFixtFileFault TScanRange::LoadEmbFile(int port, const std::string& file) {
  return LoadNetworkFile(port, file, EmbNetwork, EmbRange, EmbEnabled, EmbFile);
}

void TScanRange::SystemZ0Changed() {
  // The fixture networks stand at the system impedance: each is made again from its file's
  // numbers, and its copy at the sweep points on first use.
  const double z0 = GetSystemZ0();
  for (int port = 0; port < 2; ++port) {
    DeembNetwork[port].ConvertTo(z0);
    DeembRange[port].Reset();
    EmbNetwork[port].ConvertTo(z0);
    EmbRange[port].Reset();
  }
  NotifyProcessingChange();
}
