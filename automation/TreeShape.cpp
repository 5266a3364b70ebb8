// The tree's whole shape: every node getter of the contract, each with the index check of
// the frame's table; every other getter captures its index as given.

#include <string_view>

#include "automation/MemberTable.h"

namespace {

// The key is the interface and member together, because one member name can need different checks:
// TRACe is checked as Trace under ISCPI_DISPlay_WINDow but as ColourTrace under
// ISCPI_DISPlay_COLor.
struct TCheckedGetter {
  std::string_view Interface;
  std::string_view Member;
  TIndexCheck Check;
};

constexpr TCheckedGetter CheckedGetters[] = {
    {"ISCPI", "CALCulate", TIndexCheck::Channel},
    {"ISCPI", "INITiate", TIndexCheck::Channel},
    {"ISCPI", "SENSe", TIndexCheck::Channel},
    {"ISCPI", "SOURce", TIndexCheck::Channel},
    {"ISCPI_DISPlay", "WINDow", TIndexCheck::Channel},
    {"ISCPI_SERVice", "CHANnel", TIndexCheck::ServiceChannel},
    {"ISCPI_CALCulate", "PARameter", TIndexCheck::Trace},
    {"ISCPI_DISPlay_WINDow", "TRACe", TIndexCheck::Trace},
    {"ISCPI_CALCulate_SELected", "MARKer", TIndexCheck::Marker},
    {"ISCPI_SOURce_POWer", "PORT", TIndexCheck::Port},
    {"ISCPI_SENSe_CORRection", "RECeiver", TIndexCheck::Port},
    {"ISCPI_SENSe_CORRection_EXTension", "PORT", TIndexCheck::Port},
    {"ISCPI_CALCulate_FSIMulator_SENDed_DEEMbed", "PORT", TIndexCheck::Port},
    {"ISCPI_CALCulate_FSIMulator_SENDed_PMCircuit", "PORT", TIndexCheck::Port},
    {"ISCPI_CALCulate_FSIMulator_SENDed_ZCONversion", "PORT", TIndexCheck::Port},
    {"ISCPI_DISPlay_COLor", "TRACe", TIndexCheck::ColourTrace},
    {"ISCPI_SENSe_CORRection_COLLect_CKIT", "STAN", TIndexCheck::Standard},
};

// Both names must match exactly, case included. A getter without a row gets None, so a misspelt
// row raises no error here and simply leaves its getter unchecked.
TIndexCheck CheckOf(std::string_view iface, std::string_view member) {
  for (const TCheckedGetter& g : CheckedGetters)
    if (g.Interface == iface && g.Member == member) return g.Check;
  return TIndexCheck::None;
}

}  // namespace

void RegisterTreeShape(TMemberTable& table) {
  const TContract& contract = TContract::Get();
  for (const TContractMember& m : contract.Members) {
    // Values and methods are skipped here; only members that return a node make up the tree.
    if (m.Result != TValueType::Node) continue;
    // The member holds its interface as an index into the contract's list, and the name found
    // there serves both the check lookup and the registration.
    const std::string_view iface = contract.Interfaces[static_cast<std::size_t>(m.Interface)].Name;
    table.Node(iface, m.Name, CheckOf(iface, m.Name));
  }
}
