// The raw measurements of the standards as complex arrays: read back what was measured,
// or replace it with values a client brings (a measurement taken elsewhere), which the
// next COLLect:SAVE uses like a measured one.

#include "automation/CommandErrors.h"
#include "automation/CorrectionModel.h"
#include "automation/MemberTable.h"
#include "automation/members/CorrectionArgs.h"
#include "calibration/CalData.h"
#include "engine/ranges/ScanRange.h"

namespace {

constexpr const char* Data = "ISCPI_SENSe_CORRection_COLLect_DATA";
constexpr const char* Thru = "ISCPI_SENSe_CORRection_COLLect_DATA_THRU";

using TVectorOf = TComplexes& (TCalData::*)(int port);

// A replaced measurement holds one value per point of the sweep, so a mismatch is
// refused here rather than when the calibration is applied.
void Replace(const TNode& node, TVectorOf vector, int port, const Variant& value) {
  const std::size_t n = ComplexArrayCount(value);
  if (n != static_cast<std::size_t>(NodeRange(node).Count())) Raise(CommandError::ParameterError);
  TComplexes values = VariantToComplexes(value, n);
  TCalData& data = NodeCalData(node);
  (data.*vector)(port) = std::move(values);
  if (data.OnChange) data.OnChange(nullptr);
}

// A standard measured at one port: OPEN, SHORt, LOAD.
void PortMember(TMemberTable& table, const char* iface, const char* member, TVectorOf vector) {
  table.Get(iface, member, [vector](const TNode& node, TArgs args) {
    const int port = PortArgument(args[0].asInt());
    return ComplexVectorToVariant((NodeCalData(node).*vector)(port));
  });
  table.Put(iface, member, [vector](const TNode& node, TArgs args) {
    const int port = PortArgument(args[0].asInt());
    Replace(node, vector, port, args[1]);
    return Variant();
  });
}

// A measurement of one direction, stored under its source port: the receiving port
// only serves the checks.
void PathMember(TMemberTable& table, const char* iface, const char* member, TVectorOf vector) {
  table.Get(iface, member, [vector](const TNode& node, TArgs args) {
    const int source = MeasurementSource(args[0].asInt(), args[1].asInt());
    return ComplexVectorToVariant((NodeCalData(node).*vector)(source));
  });
  table.Put(iface, member, [vector](const TNode& node, TArgs args) {
    const int source = MeasurementSource(args[0].asInt(), args[1].asInt());
    Replace(node, vector, source, args[2]);
    return Variant();
  });
}

}  // namespace

void RegisterCorrectionDataMembers(TMemberTable& table) {
  PathMember(table, Data, "ISOLation", &TCalData::GetIsolationData);
  PortMember(table, Data, "LOAD", &TCalData::GetLoadData);
  PortMember(table, Data, "OPEN", &TCalData::GetOpenData);
  PortMember(table, Data, "SHORt", &TCalData::GetShortData);
  PathMember(table, Thru, "MATCh", &TCalData::GetThruMatchData);
  PathMember(table, Thru, "TRANsmission", &TCalData::GetThruTransData);
}
