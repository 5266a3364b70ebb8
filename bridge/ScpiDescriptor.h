#pragma once
// Command handlers as data. A row descriptor says, for one command row, which path of
// nodes leads to the member (each step's index taken from a header suffix, a constant or
// a suffix minus one), the member and its kind, every argument with the rule that
// converts it, and the reply. One engine runs them all:
//   numeric lists, connect, the other conversions (the first failure ends, nothing is
//   called), the call, the reply.
// Every argument states its rule: the integer rule differs from row to row.
//
// A row whose work does not fit a descriptor has a special: a plain function registered
// for its row next to the descriptors.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ExecutorHandlers.h"
#include "bridge/ScpiParser.h"
#include "platform/PathText.h"

class CDeviceFramework;
class ScpiComClient;

// Where a step's index or an argument's value comes from.
enum class ScpiFrom : std::uint8_t {
  None,          // the step takes no index
  Suffix,        // header suffix k as it came (1-based)
  SuffixMinus1,  // header suffix k - 1
  Constant,      // a fixed number
};

struct ScpiIndex {
  ScpiFrom From = ScpiFrom::None;
  int Value = 0;  // the suffix slot, or the constant
};

struct ScpiStep {
  std::string Name;
  ScpiIndex Index;
};

// How an argument is made.
enum class ScpiRule : std::uint8_t {
  Signed,     // I4: magnitude at most 2147483647 (else 106), sign applied
  Magnitude,  // I4: ScpiParamToUnsigned alone, its 32-bit pattern passed
  Double,     // R8: ScpiParamToDouble
  Number,     // R8: ScpiParamToNumber (MINimum|MAXimum, power units)
  Boolean,    // BOOL 1/0; the parameter must be a boolean
  Keyword,    // BSTR: the row's keyword for the chosen item; the parameter must be a choice
  Text,       // BSTR: a quoted string's (or a list's) characters, as link text
  RealList,   // an array of doubles from a numeric list, built before connecting
  IntPair,    // an array of two I4 from two parameters (signed rule each)
  Suffix,     // I4: a header suffix (or suffix - 1)
  Constant,   // I4: a fixed number
  MagnitudePair,  // an array of two I4 from two parameters (Magnitude rule each)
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

enum class ScpiReply : std::uint8_t {
  None,
  Integer,         // I4, "%d"
  Unsigned,        // I4 as "%u"
  Register16,      // I4 of a 16-bit status register: its low 16 bits, 0..65535
  Real,            // R8, "%+.9E"
  Boolean,         // "1"/"0"
  Text,            // the text for the bus, unchanged; empty is 403
  RealArray,       // doubles: ASCII list or a block by the data format
  RealArrayAscii,  // doubles: always the ASCII list
  IntegerList,     // doubles as whole numbers, "%d" joined by ","
  StringList,      // every element as text, joined by ","
};

struct ScpiRowDescriptor {
  int Row = -1;
  std::vector<ScpiStep> Path;
  std::string Member;
  TMemberKind Kind = TMemberKind::Get;
  std::vector<ScpiArgument> Args;
  ScpiReply Reply = ScpiReply::None;
};

// Shorthands for the tables.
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
bool RegisterSpecial(ScpiHandlerRegistry& registry, ScpiComClient& client, int row, ScpiSpecial special);
