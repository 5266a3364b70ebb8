/*
 * Keeps one handler slot per command row and decides which rows may fill theirs. Register refuses
 * the rows that CDeviceFramework::Dispatch settles before it asks the registry, and Find leads an
 * alias to the slot of its target, so both names share one handler.
 */
#include "bridge/ExecutorHandlers.h"

#include <cstddef>

namespace {

// SENSe#:BWIDth[:RESolution] and SENSe#:FREQuency[:FIXed] are other names of the
// bandwidth and CW-frequency commands.
struct Alias {
  Row From;
  Row Target;
};
constexpr Alias Aliases[] = {{Row::SENSe_BWIDth_RESolution, Row::SENSe_BANDwidth_RESolution},
                             {Row::SENSe_BWIDth_RESolution_Q, Row::SENSe_BANDwidth_RESolution_Q},
                             {Row::SENSe_FREQuency_FIXed, Row::SENSe_FREQuency_CW},
                             {Row::SENSe_FREQuency_FIXed_Q, Row::SENSe_FREQuency_CW_Q}};

bool InTable(Row row) { return RowIndex(row) < ScpiCommandCount; }

}  // namespace

ScpiHandlerRegistry::ScpiHandlerRegistry() = default;

// One pass is enough because no Target in the list is itself a From.
Row ScpiHandlerRegistry::AliasTarget(Row row) {
  for (const Alias& alias : Aliases)
    if (alias.From == row) return alias.Target;
  return row;
}

// Must stay in step with the cases in Dispatch: a row answered there but missing here would accept
// a handler that never runs.
bool ScpiHandlerRegistry::IsCoreRow(Row row) {
  switch (row) {
    case Row::Common_CLS: case Row::Common_ESE: case Row::Common_ESE_Q: case Row::Common_ESR_Q:
    case Row::Common_OPC: case Row::Common_OPC_Q: case Row::Common_SRE: case Row::Common_SRE_Q:
    case Row::Common_STB_Q: case Row::SYSTem_ERRor_NEXT_Q: case Row::MMEMory_TRANsfer_Q:
    case Row::SYSTem_LOCal: case Row::FORMat_DATA: case Row::FORMat_DATA_Q: case Row::FORMat_BORDer:
    case Row::FORMat_BORDer_Q:
      return true;
    default:
      return false;
  }
}

bool ScpiHandlerRegistry::IsSilentRow(Row row) { return row == Row::Common_WAI || row == Row::SYSTem_VERSion_Q; }

bool ScpiHandlerRegistry::Register(Row row, ScpiHandler handler) {
  // The table check comes first because the index below relies on it. An alias is refused because
  // Find never looks in its own slot.
  if (!InTable(row) || !handler || IsCoreRow(row) || IsSilentRow(row) || AliasTarget(row) != row) return false;
  ScpiHandler& slot = Handlers[RowIndex(row)];
  if (slot) return false;
  slot = std::move(handler);
  return true;
}

const ScpiHandler* ScpiHandlerRegistry::Find(Row row) const {
  if (!InTable(row)) return nullptr;
  const ScpiHandler& slot = Handlers[RowIndex(AliasTarget(row))];
  // The pointer leads into the registry's own array, so it must not outlive the registry.
  return slot ? &slot : nullptr;
}
