// Measuring one standard over remote control: the call starts the calibrator's
// measurement on the channel and returns once the calibrator is idle again, serving the
// event loop meanwhile (other clients, the operator, the instrument's replies). A link
// that is down, or goes down during the wait, would never bring the sweep: the call then
// gives up with an execution error instead of waiting for ever.

#include <cstdint>

#include "automation/CalibratorRun.h"
#include "automation/CommandErrors.h"
#include "automation/CorrectionModel.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "automation/members/CorrectionArgs.h"
#include "calibration/CalData.h"
#include "calibration/Calibrator.h"

namespace {

constexpr const char* Acquire = "ISCPI_SENSe_CORRection_COLLect_ACQuire";

constexpr std::uint8_t OpenStd = 0;
constexpr std::uint8_t ShortStd = 1;
constexpr std::uint8_t LoadStd = 2;
constexpr std::uint8_t ThruStd = 3;
constexpr std::uint8_t IsolationStd = 4;
// The thru and the isolation in both directions in one sweep.
constexpr std::uint8_t BothPorts = 2;

void Measure(const TNode& node, std::uint8_t standard, int port) {
  TChannel& channel = NodeMeasuredChannel(node);
  RunCalibratorMeasurement([&](TCalibrator& calibrator) {
    calibrator.MeasureStandard(&channel, standard, static_cast<std::uint8_t>(port), -1, false, false);
  });
}

// The thru and the isolation of the full two-port are measured in both directions.
int PairPortArgument(const TNode& node, const Variant& pair) {
  const int source = PortPairSource(pair);
  return NodeCalData(node).CalMethod == TCalType::FullTwoPort ? BothPorts : source;
}

void PortStandard(TMemberTable& table, const char* member, std::uint8_t standard) {
  table.Put(
      Acquire, member,
      [standard](const TNode& node, TArgs args) {
        Measure(node, standard, PortArgument(args[0].asInt()));
        return Variant();
      },
      TMemberWaits::Yes);
}

void PairStandard(TMemberTable& table, const char* member, std::uint8_t standard) {
  table.Put(
      Acquire, member,
      [standard](const TNode& node, TArgs args) {
        Measure(node, standard, PairPortArgument(node, args[0]));
        return Variant();
      },
      TMemberWaits::Yes);
}

}  // namespace

void RegisterCorrectionAcquireMembers(TMemberTable& table) {
  PairStandard(table, "ISOLation", IsolationStd);
  PortStandard(table, "LOAD", LoadStd);
  PortStandard(table, "OPEN", OpenStd);
  PortStandard(table, "SHORt", ShortStd);
  PairStandard(table, "THRU", ThruStd);
}
