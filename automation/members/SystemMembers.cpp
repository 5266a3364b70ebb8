// The SYSTem branch: preset, the remote state, the two beepers, the factory system
// correction and the computer's local date and time.

#include <cstdint>
#include <vector>

#include "automation/CommandErrors.h"
#include "automation/Dispatcher.h"
#include "automation/MemberTable.h"
#include "automation/ModelAccess.h"
#include "engine/ranges/ScanRange.h"
#include "platform/LocalClock.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"
#include "ui/model/MiscSetup.h"

namespace {

constexpr const char* System = "ISCPI_SYSTem";

Variant Done() { return Variant(); }

TMiscSetup& Beeper() {
  TMiscSetup* setup = MiscSetup.get();
  if (!setup) Raise(CommandError::ExecutionError);
  return *setup;
}

Variant Triple(int a, int b, int c) {
  return Variant(std::vector<double>{static_cast<double>(a), static_cast<double>(b), static_cast<double>(c)});
}

// The three elements of a date or time put, each converted to its field's type. Any
// conversion error is raised before the clock is touched.
struct TTriple {
  std::int64_t A, B, C;
};
template <class TFirst, class TRest>
TTriple ReadTriple(const Variant& arg) {
  const std::vector<double> values = ReadArrayArgument(arg, 3);
  return TTriple{VariantToIntegral<TFirst>(Variant(values[0])), VariantToIntegral<TRest>(Variant(values[1])),
                 VariantToIntegral<TRest>(Variant(values[2]))};
}

// A date or time that does not exist is not attempted, and a refusal of the system (no
// right to set the clock) is not reported: the clock simply stays.
void SetClock(const TLocalDateTime& value) {
  if (!IsCalendarValid(value)) return;
  (void)WallClock().SetLocal(value);
}

void BeeperMembers(TMemberTable& table, const char* iface, void (TMiscSetup::*play)(),
                   bool TMiscSetup::*flag, void (TMiscSetup::*set)(bool)) {
  table.Method(iface, "IMMediate", [play](const TNode&, TArgs) {
    (Beeper().*play)();
    return Done();
  });
  table.Get(iface, "STATe", [flag](const TNode&, TArgs) { return Variant(Beeper().*flag); });
  table.Put(iface, "STATe", [set](const TNode&, TArgs args) {
    (Beeper().*set)(VariantToBool(args[0]));
    return Done();
  });
}

void RemoteStateMember(TMemberTable& table, const char* member, std::uint8_t state) {
  table.Method(System, member, [state](const TNode&, TArgs) {
    MainModel().SetRemoteState(state);
    return Done();
  });
}

// DATE or TIME: three fields of the local clock, read as a triple and set from one whose
// elements convert to TFirst and TRest; the other fields keep the present time.
template <class TFirst, class TRest>
void ClockMember(TMemberTable& table, const char* member, int TLocalDateTime::*a, int TLocalDateTime::*b,
                 int TLocalDateTime::*c) {
  table.Get(System, member, [a, b, c](const TNode&, TArgs) {
    const TLocalDateTime now = WallClock().Now();
    return Triple(now.*a, now.*b, now.*c);
  });
  table.Put(System, member, [a, b, c](const TNode&, TArgs args) {
    const TTriple t = ReadTriple<TFirst, TRest>(args[0]);
    TLocalDateTime value = WallClock().Now();
    value.*a = static_cast<int>(t.A);
    value.*b = static_cast<int>(t.B);
    value.*c = static_cast<int>(t.C);
    SetClock(value);
    return Done();
  });
}

}  // namespace

void RegisterSystemMembers(TMemberTable& table) {
  table.Method(System, "PRESet", [](const TNode&, TArgs) {
    MainModel().Preset();
    return Done();
  });
  RemoteStateMember(table, "LOCal", 0);
  RemoteStateMember(table, "REMote", 1);
  RemoteStateMember(table, "RWLock", 2);

  BeeperMembers(table, "ISCPI_SYSTem_BEEPer_COMPlete", &TMiscSetup::PlayCompleteTone,
                &TMiscSetup::BeepCompleteEnable, &TMiscSetup::SetBeepCompleteEnable);
  BeeperMembers(table, "ISCPI_SYSTem_BEEPer_WARNing", &TMiscSetup::PlayWarningTone,
                &TMiscSetup::BeepWarningEnable, &TMiscSetup::SetBeepWarningEnable);

  table.Get("ISCPI_SYSTem_CORRection", "STATe", [](const TNode&, TArgs) {
    TNode active;
    active.Capture(MainModel().ActiveViewIndex);
    return Variant(NodeRange(active).SystemCorrection);
  });
  table.Put("ISCPI_SYSTem_CORRection", "STATe", [](const TNode&, TArgs args) {
    MainModel().SetSystemCorrection(VariantToBool(args[0]));
    return Done();
  });

  ClockMember<std::int32_t, std::int8_t>(table, "DATE", &TLocalDateTime::Year, &TLocalDateTime::Month,
                                         &TLocalDateTime::Day);
  ClockMember<std::uint8_t, std::uint8_t>(table, "TIME", &TLocalDateTime::Hour, &TLocalDateTime::Minute,
                                          &TLocalDateTime::Second);
}
