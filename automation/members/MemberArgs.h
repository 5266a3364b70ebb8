#pragma once
// The first argument of a put or a method, as the member's declared type: the table has
// converted it already, so these only unwrap it.

#include <cstdint>
#include <functional>

#include "automation/MemberTable.h"

inline double ArgReal(TArgs args) { return VariantToDouble(args[0]); }
inline std::int32_t ArgWhole(TArgs args) { return VariantToInt(args[0]); }
inline bool ArgFlag(TArgs args) { return VariantToBool(args[0]); }

class TScanRange;
class TStimulusRange;

// A double setting of the node's channel range: the getter reads it back, the put hands the
// value as sent to the setter, which limits it.
void RangeRealMember(TMemberTable& table, const char* iface, const char* member,
                     std::function<double(TScanRange&)> get, void (TStimulusRange::*setter)(double));

// A member that reads or writes files a client names: every file step it makes resolves
// beneath the data root at the moment it happens (TRemoteFileScope), so a link swapped
// into the data folder after the name was checked cannot lead it out.
TMemberBody RemoteFileMember(TMemberBody body);
