#pragma once
// The path dispatcher: walks a path call's getters from the implied root, checking each
// step's index, then runs the one member. Every failure becomes a reply: command errors
// keep their code, any other exception gives code 0, and a call that cannot be made (an
// unknown name or kind, a wrong argument or step count, a member not built yet) gives a
// dispatch status. Nothing leaves it.

#include <span>

#include "automation/Call.h"
#include "automation/MemberTable.h"

class TDispatcher {
 public:
  explicit TDispatcher(const TMemberTable& table = TMemberTable::Program());

  TAutomationReply Call(const TPathCall& call) const;
  // Whether the call's member is one that may wait (TMemberWaits::Yes), read from the
  // names of its path alone: no getter runs. A path that names nothing cannot wait.
  bool MayWait(const TPathCall& call) const;

  // The root a path starts at: IKvezo716 when its first name (step or member) is one of
  // IKvezo716's members, else ISCPI.
  static int RootOf(const TPathCall& call);

 private:
  const TContract& Contract;
  const TMemberTable& Table;
};

// The members' argument conversions: each argument to its declared type. A non-finite
// number for I4 or R8 is 222 "Data out of range" before any conversion; what does not
// convert raises EConvertError (code 0).
Variant ConvertArgument(const Variant& arg, TValueType type);

// A one-dimensional array argument of exactly `count` elements (any count when negative),
// read from its lower bound upwards as doubles: not an array or the wrong count is 220
// "Parameter error", a non-finite element 222 "Data out of range", an element that is not
// a number EConvertError.
std::vector<double> ReadArrayArgument(const Variant& arg, long count = -1);
