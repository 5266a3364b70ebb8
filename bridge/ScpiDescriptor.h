#pragma once
// Command handlers as data, made once at start-up from the rows of the command table. A
// row descriptor says, for one command row, which path of nodes leads to the member (each
// step's index taken from a header suffix, a constant or a suffix minus one), the member
// and its kind, every argument with the rule that converts it, and the reply. One engine runs them all:
//   numeric lists, connect, the other conversions (the first failure ends, nothing is
//   called), the call, the reply.
// Every argument states its rule: the integer rule differs from row to row.
//
// A row whose work does not fit a descriptor is marked Special in the table and has a plain
// function registered for it by its handler family.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ExecutorHandlers.h"
#include "bridge/ScpiCommandTable.h"
#include "bridge/ScpiParser.h"
#include "remote/PathText.h"

class CDeviceFramework;
class ScpiComClient;

struct ScpiIndex {
  ScpiFrom From = ScpiFrom::None;
  int Value = 0;  // the suffix slot, or the constant
};

struct ScpiStep {
  std::string Name;
  ScpiIndex Index;
};

// The keyword sent for each item of a row's choice list, in the list's order: short
// upper-case forms or the mixed-case long forms a member expects.
using ScpiShortKeywords = std::vector<std::string>;

struct ScpiArgument {
  ScpiRule Rule = ScpiRule::Signed;
  // The parameter (0 to 3) for the parameter rules; for Suffix the suffix slot; for
  // Constant the value.
  int Source = 0;
  // IntPair, MagnitudePair: the second parameter. Suffix: 1 for suffix - 1.
  int Second = 0;
  // Keyword: the row's own table.
  ScpiShortKeywords Keywords;
};

struct ScpiRowDescriptor {
  ::Row Row = NoRow;
  std::vector<ScpiStep> Path;
  std::string Member;
  TMemberKind Kind = TMemberKind::Get;
  std::vector<ScpiArgument> Args;
  ScpiReply Reply = ScpiReply::None;
};

// Shorthands for descriptors made by hand.
ScpiStep Node(std::string name);
ScpiStep NodeAtSuffix(std::string name, int slot);
ScpiStep NodeAtSuffixMinus1(std::string name, int slot);
ScpiStep NodeAt(std::string name, int constant);
ScpiArgument Arg(ScpiRule rule, int source = 0);
ScpiArgument KeywordArg(int param, ScpiShortKeywords keywords);
ScpiArgument PairArg(int first, int second);
ScpiArgument MagnitudePairArg(int first, int second);
ScpiArgument SuffixArg(int slot, bool minus1 = false);

// The path call of the descriptor for the unit, without arguments.
TPathCall DescriptorPath(const ScpiRowDescriptor& descriptor, const ScpiUnit& unit);

// Converts one argument; 0 or its error code.
int ConvertArgument(const ScpiArgument& argument, const ScpiUnit& unit, Variant& out);

// Runs the descriptor for the unit: on failure pushes one error to `device`, on success
// queues its reply.
void RunDescriptor(ScpiComClient& client, CDeviceFramework& device, const ScpiRowDescriptor& descriptor,
                   const ScpiUnit& unit);
// The same for the device core's own calls, which take no reply: the code to report, or 0.
int RunDescriptorCall(ScpiComClient& client, const ScpiRowDescriptor& descriptor, const ScpiUnit& unit);

// The descriptor's faults against its command row (parameters, keyword tables, suffix
// slots), one text each; empty when it is sound.
std::vector<std::string> CheckDescriptor(const ScpiRowDescriptor& descriptor);
// The same over a table, with a second descriptor of a row counted as a fault.
std::vector<std::string> CheckDescriptors(std::span<const ScpiRowDescriptor> descriptors);

// Registers a handler for every descriptor; false when a row could not be registered.
bool RegisterDescriptors(ScpiHandlerRegistry& registry, ScpiComClient& client,
                         std::span<const ScpiRowDescriptor> descriptors);

// A row whose work no descriptor describes: a plain function with the same inputs, which
// follows the same frame (EnsureConnected, conversions, calls, reply) by itself.
using ScpiSpecial = void (*)(ScpiComClient& client, CDeviceFramework& device, const ScpiUnit& unit);
bool RegisterSpecial(ScpiHandlerRegistry& registry, ScpiComClient& client, Row row, ScpiSpecial special);
