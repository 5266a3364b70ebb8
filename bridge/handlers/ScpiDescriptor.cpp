/*
 * Turns a row's descriptor and a parsed command into one call on the client, then into a reply or
 * an error on the device. RunDescriptor goes through Execute, which connects, converts the
 * arguments and calls along the path from DescriptorPath, and then through Answer, which queues
 * the value. RunDescriptorCall stops after the call and hands back the code. A code of 0 means
 * success throughout. The small builders only fill descriptors; the register functions bind them
 * to handlers that refer to the client, so the client must outlive those handlers.
 */
#include "bridge/ScpiDescriptor.h"

#include <cstddef>
#include <utility>

#include "bridge/BusText.h"
#include "bridge/DeviceFramework.h"
#include "bridge/ScpiComClient.h"
#include "bridge/ScpiReplies.h"
#include "bridge/ScpiValues.h"

ScpiStep Node(std::string name) { return {std::move(name), {}}; }
ScpiStep NodeAtSuffix(std::string name, int slot) { return {std::move(name), {ScpiFrom::Suffix, slot}}; }
ScpiStep NodeAtSuffixMinus1(std::string name, int slot) {
  return {std::move(name), {ScpiFrom::SuffixMinus1, slot}};
}
ScpiStep NodeAt(std::string name, int constant) { return {std::move(name), {ScpiFrom::Constant, constant}}; }

ScpiArgument Arg(ScpiRule rule, int source) {
  ScpiArgument argument;
  argument.Rule = rule;
  argument.Source = source;
  return argument;
}

ScpiArgument KeywordArg(int param, ScpiShortKeywords keywords) {
  ScpiArgument argument = Arg(ScpiRule::Keyword, param);
  argument.Keywords = std::move(keywords);
  return argument;
}

ScpiArgument PairArg(int first, int second) {
  ScpiArgument argument = Arg(ScpiRule::IntPair, first);
  // For a pair, Source and Second are both parameter positions.
  argument.Second = second;
  return argument;
}

ScpiArgument MagnitudePairArg(int first, int second) {
  ScpiArgument argument = Arg(ScpiRule::MagnitudePair, first);
  argument.Second = second;
  return argument;
}

ScpiArgument SuffixArg(int slot, bool minus1) {
  ScpiArgument argument = Arg(ScpiRule::Suffix, slot);
  // For a suffix, Second is no position but a flag: ConvertArgument takes one off the suffix when
  // it is not 0.
  argument.Second = minus1 ? 1 : 0;
  return argument;
}

namespace {

std::int32_t SuffixValue(const ScpiUnit& unit, int slot, bool minus1) {
  const auto index = static_cast<std::size_t>(slot);
  // A slot the command does not have reads as suffix 1, or 0 with minus1. A negative slot turns
  // into a huge index in the cast and ends here too.
  const std::uint32_t suffix = index < unit.Suffixes.size() ? unit.Suffixes[index] : 1;
  // The parser keeps suffixes from 1 to 16.
  return static_cast<std::int32_t>(suffix) - (minus1 ? 1 : 0);
}

const ScpiParam& ParamOf(const ScpiUnit& unit, int index) {
  // Stands in for a parameter the command did not bring. It is static because a reference to it is
  // returned.
  static const ScpiParam none{};
  const auto i = static_cast<std::size_t>(index);
  return i < unit.Params.size() ? unit.Params[i] : none;
}

Variant StepIndex(const ScpiIndex& index, const ScpiUnit& unit) {
  switch (index.From) {
    case ScpiFrom::Suffix: return Variant(SuffixValue(unit, index.Value, false));
    case ScpiFrom::SuffixMinus1: return Variant(SuffixValue(unit, index.Value, true));
    case ScpiFrom::Constant: return Variant(static_cast<std::int32_t>(index.Value));
    case ScpiFrom::None: break;
  }
  return Variant();
}

// Runs lists, connection, conversions and the call: the code to report, or 0 with the
// member's value in `result`.
int Execute(ScpiComClient& client, const ScpiRowDescriptor& descriptor, const ScpiUnit& unit, Variant& result) {
  // RunDescriptor pushes LastReason with an error, so text left by an earlier command must not
  // survive into this one.
  client.LastReason.clear();
  std::vector<Variant> args(descriptor.Args.size());
  for (std::size_t i = 0; i < args.size(); ++i)
    if (descriptor.Args[i].Rule == ScpiRule::RealList)
      ScpiNumbersToVariant(ParamOf(unit, descriptor.Args[i].Source), args[i]);
  // Comes before the conversions that can fail: with no connection and a bad parameter, the
  // connection's code is the one reported.
  if (!client.EnsureConnected()) return client.ErrorCode();
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Already filled by the first loop.
    if (descriptor.Args[i].Rule == ScpiRule::RealList) continue;
    const int code = ConvertArgument(descriptor.Args[i], unit, args[i]);
    // Stored in the client first, so that a failed conversion is reported through ErrorCode like a
    // failed connection or call.
    client.LastResult = code;
    if (code != 0) return client.ErrorCode();
  }
  TPathCall call = DescriptorPath(descriptor, unit);
  // The arguments keep the descriptor's order, and moving them is fine as nothing below reads them
  // again.
  call.Args = std::move(args);
  if (client.Call(call, result) != 0) return client.ErrorCode();
  return 0;
}

// Queues the reply of a successful call: 0, or 200 for a value of another type.
int Answer(CDeviceFramework& device, ScpiReply reply, const Variant& value) {
  using K = Variant::Kind;
  // Kinds are not converted into each other: an Int value for a Real reply is an execution error,
  // and nothing is queued.
  switch (reply) {
    case ScpiReply::None: return 0;
    case ScpiReply::Integer:
      if (value.kind() != K::Int) return ScpiExecutionError;
      device.QueueInteger(value.asInt());
      return 0;
    case ScpiReply::Unsigned:
      if (value.kind() != K::Int) return ScpiExecutionError;
      // Reads the same 32 bits as unsigned, so a value of -1 is queued as 4294967295. This is the
      // way back for counts sent with the Magnitude rule.
      device.QueueUnsigned(static_cast<std::uint32_t>(value.asInt()));
      return 0;
    case ScpiReply::Register16:
      // The server reads its 16-bit registers back signed (65535 as -1); a register's
      // value over SCPI is the bit pattern, 0..65535.
      if (value.kind() != K::Int) return ScpiExecutionError;
      device.QueueInteger(static_cast<std::int32_t>(value.asInt() & 0xFFFF));
      return 0;
    case ScpiReply::Real:
      if (value.kind() != K::Double) return ScpiExecutionError;
      device.QueueReal(value.asDouble());
      return 0;
    case ScpiReply::Boolean:
      if (value.kind() != K::Bool) return ScpiExecutionError;
      device.QueueBoolean(value.asBool() ? 1 : 0);
      return 0;
    case ScpiReply::Text:
      if (value.kind() != K::String) return ScpiExecutionError;
      device.QueueResponse(TextOrEmptyMark(TextFromBstr(value.asString())));
      return 0;
    case ScpiReply::RealArray:
    case ScpiReply::RealArrayAscii:
      if (value.kind() != K::DoubleArray) return ScpiExecutionError;
      // Both array replies need the same kind of value; the flag alone tells the queue which of
      // the two the row asked for.
      device.QueueArray(value, reply == ScpiReply::RealArray);
      return 0;
    case ScpiReply::IntegerList:
    case ScpiReply::StringList: {
      std::string text;
      const int code =
          reply == ScpiReply::IntegerList ? FormatIntegerList(value, text) : FormatStringList(value, text);
      if (code != 0) return code;
      // Only a string list goes through the empty mark; an integer list is queued just as it was
      // formatted.
      device.QueueResponse(reply == ScpiReply::StringList ? TextOrEmptyMark(std::move(text)) : text);
      return 0;
    }
  }
  return ScpiExecutionError;
}

}  // namespace

TPathCall DescriptorPath(const ScpiRowDescriptor& descriptor, const ScpiUnit& unit) {
  TPathCall call;
  call.Steps.reserve(descriptor.Path.size());
  for (const ScpiStep& step : descriptor.Path) {
    TPathStep out{step.Name, {}};
    // A step without an index gets no argument at all, not an empty one.
    if (step.Index.From != ScpiFrom::None) out.Args.push_back(StepIndex(step.Index, unit));
    call.Steps.push_back(std::move(out));
  }
  call.Member = descriptor.Member;
  call.Kind = descriptor.Kind;
  return call;
}

int ConvertArgument(const ScpiArgument& argument, const ScpiUnit& unit, Variant& out) {
  // Fetched for every rule, though for Suffix and Constant the Source is not a parameter position.
  // ParamOf bounds the index, and those two cases do not use the result.
  const ScpiParam& param = ParamOf(unit, argument.Source);
  switch (argument.Rule) {
    case ScpiRule::Signed: {
      std::int32_t value = 0;
      const int code = ScpiParamToSigned(param, value);
      if (code == 0) out = Variant(value);
      return code;
    }
    case ScpiRule::Magnitude: {
      std::uint32_t value = 0;
      const int code = ScpiParamToUnsigned(param, value);
      // Keeps the bit pattern: 4294967295 goes out as -1, and 3000000000 as -1294967296.
      if (code == 0) out = Variant(static_cast<std::int32_t>(value));
      return code;
    }
    case ScpiRule::Double:
    case ScpiRule::Number: {
      double value = 0;
      const int code = argument.Rule == ScpiRule::Double ? ScpiParamToDouble(param, value)
                                                         : ScpiParamToNumber(param, value);
      if (code == 0) out = Variant(value);
      return code;
    }
    case ScpiRule::Boolean:
      if (param.Kind != ScpiParamKind::Boolean) return ScpiDataTypeError;
      out = Variant(param.On);
      return 0;
    case ScpiRule::Keyword:
      // Item is the position of the matched choice and indexes the keyword table directly, so the
      // table must follow the choice list's order.
      if (param.Kind != ScpiParamKind::Choice || param.Item >= argument.Keywords.size()) return ScpiDataTypeError;
      out = Variant(argument.Keywords[param.Item]);
      return 0;
    case ScpiRule::Text:
      // A list's text is taken like a string's; the command table lets only strings
      // through to these rows, so this stays the handlers' own leniency.
      if (param.Kind != ScpiParamKind::String && param.Kind != ScpiParamKind::List) return ScpiDataTypeError;
      out = Variant(BstrFromText(param.Text));
      return 0;
    case ScpiRule::RealList:
      ScpiNumbersToVariant(param, out);
      return 0;
    case ScpiRule::IntPair: {
      std::int32_t first = 0;
      std::int32_t second = 0;
      int code = ScpiParamToSigned(param, first);
      // The second value is converted only if the first one was, so the first error wins and `out`
      // stays untouched on either failure.
      if (code == 0) code = ScpiParamToSigned(ParamOf(unit, argument.Second), second);
      if (code == 0) ScpiIntPairToVariant(out, first, second);
      return code;
    }
    case ScpiRule::MagnitudePair: {
      std::uint32_t first = 0;
      std::uint32_t second = 0;
      int code = ScpiParamToUnsigned(param, first);
      if (code == 0) code = ScpiParamToUnsigned(ParamOf(unit, argument.Second), second);
      if (code == 0) ScpiIntPairToVariant(out, static_cast<std::int32_t>(first), static_cast<std::int32_t>(second));
      return code;
    }
    case ScpiRule::Suffix: out = Variant(SuffixValue(unit, argument.Source, argument.Second != 0)); return 0;
    case ScpiRule::Constant: out = Variant(static_cast<std::int32_t>(argument.Source)); return 0;
  }
  return ScpiDataTypeError;
}

void RunDescriptor(ScpiComClient& client, CDeviceFramework& device, const ScpiRowDescriptor& descriptor,
                   const ScpiUnit& unit) {
  Variant value;
  int code = Execute(client, descriptor, unit, value);
  // The reply is taken only now: a clear while the call waited has emptied the response.
  if (code == 0) code = Answer(device, descriptor.Reply, value);
  // Reached by failures of the call and of the answer alike, so one command pushes at most one
  // error here.
  if (code != 0) device.PushError(code, client.LastReason);
}

int RunDescriptorCall(ScpiComClient& client, const ScpiRowDescriptor& descriptor, const ScpiUnit& unit) {
  Variant value;
  return Execute(client, descriptor, unit, value);
}

bool RegisterDescriptors(ScpiHandlerRegistry& registry, ScpiComClient& client,
                         std::span<const ScpiRowDescriptor> descriptors) {
  // A refused row does not stop the loop: the rows after it are still registered, and the result
  // tells that one was refused.
  bool all = true;
  for (const ScpiRowDescriptor& descriptor : descriptors) {
    const bool registered = registry.Register(
        descriptor.Row, [&client, descriptor](CDeviceFramework& device, const ScpiUnit& unit) {
          RunDescriptor(client, device, descriptor, unit);
        });
    all = all && registered;
  }
  return all;
}

bool RegisterSpecial(ScpiHandlerRegistry& registry, ScpiComClient& client, Row row, ScpiSpecial special) {
  // Refused here, so that no row gets a handler with nothing to run.
  if (!special) return false;
  return registry.Register(row, [&client, special](CDeviceFramework& device, const ScpiUnit& unit) {
    special(client, device, unit);
  });
}
