// The rows' calls as descriptors, made once from the command table: the path from the
// pattern unless the row spells it out, the arguments taking the row's parameters in order,
// and each keyword argument's table from the row's choice list.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/HandlerFamilies.h"
#include "bridge/ScpiComClient.h"
#include "bridge/ScpiReplies.h"

namespace {

// "#k" suffix slot k, "#k-1" that minus one, a number a constant.
ScpiIndex ParseIndex(std::string_view text) {
  // Text "#1-1" gives SuffixMinus1 with Value 1, "#0" gives Suffix with Value 0, and "3" gives
  // Constant with Value 3.
  ScpiIndex index;
  index.From = ScpiFrom::Constant;
  if (!text.empty() && text.front() == '#') {
    text.remove_prefix(1);
    index.From = ScpiFrom::Suffix;
    // Looked for only after a '#', so that a constant of "-1" still reaches from_chars as a
    // negative number.
    if (text.ends_with("-1")) {
      text.remove_suffix(2);
      index.From = ScpiFrom::SuffixMinus1;
    }
  }
  std::from_chars(text.data(), text.data() + text.size(), index.Value);
  return index;
}

// A spelled-out path, "NODE(#0).NODE(1).NODE.Member".
void ParseVia(std::string_view via, ScpiRowDescriptor& d) {
  while (!via.empty()) {
    const std::size_t dot = via.find('.');
    std::string_view part = via.substr(0, dot);
    // The piece with nothing after it is the member, so "A(#0).B" gives the step A at suffix slot
    // 0 and then the member B.
    via = dot == std::string_view::npos ? std::string_view{} : via.substr(dot + 1);
    if (via.empty()) {
      d.Member = std::string(part);
      return;
    }
    ScpiStep step;
    const std::size_t open = part.find('(');
    if (open != std::string_view::npos && part.back() == ')') {
      // Takes what stands between the parentheses: for "NODE(#0)" the open one is at 4 and the
      // size is 8, which leaves 2 characters, "#0".
      step.Index = ParseIndex(part.substr(open + 1, part.size() - open - 2));
      part = part.substr(0, open);
    }
    step.Name = std::string(part);
    d.Path.push_back(std::move(step));
  }
}

// Every keyword in order, optional ones included; a "#" keyword on the way takes the next
// suffix as its index. A "#" on the member is left to the row's arguments.
void DerivePath(std::string_view pattern, ScpiRowDescriptor& d) {
  if (pattern.ends_with('?')) pattern.remove_suffix(1);
  if (pattern.starts_with('*')) pattern.remove_prefix(1);
  // Starts with one empty keyword, so that back() is valid from the first character on.
  std::vector<std::string> keywords(1);
  for (char c : pattern) {
    if (c == ':') {
      // A colon opens a new keyword only after a filled one, so a leading colon adds no empty
      // step. "[:SENSe#]:FREQuency:CENTer" gives "SENSe#", "FREQuency" and "CENTer".
      if (!keywords.back().empty()) keywords.emplace_back();
    } else if (c != '[' && c != ']') {
      keywords.back() += c;
    }
  }
  int slot = 0;
  for (std::size_t k = 0; k < keywords.size(); ++k) {
    std::string name = keywords[k];
    const bool suffix = name.ends_with('#');
    if (suffix) name.pop_back();
    // The last keyword becomes the member. Its '#' is cut from the name, but no index is made for
    // it.
    if (k + 1 == keywords.size()) {
      d.Member = std::move(name);
      break;
    }
    ScpiStep step{std::move(name), {}};
    // Slots count only the keywords that carry a '#', not their place in the path: in
    // "CALCulate#:PARameter#:DEFine" the two steps read slots 0 and 1.
    if (suffix) step.Index = {ScpiFrom::Suffix, slot};
    if (suffix) ++slot;
    d.Path.push_back(std::move(step));
  }
}

// The short form of each item (its upper-case part), or the item as written.
ScpiShortKeywords KeywordsOf(std::string_view choices, bool longForms) {
  // The table keeps the order of the choices, because ConvertArgument picks a keyword by the
  // position of the matched choice. "LINear|LOGarithmic" gives "LIN" and "LOG".
  ScpiShortKeywords keywords;
  while (!choices.empty()) {
    const std::string_view item = choices.substr(0, choices.find('|'));
    // Drops the item and its bar. The last item has no bar, so the length is capped at what is
    // left.
    choices.remove_prefix(std::min(choices.size(), item.size() + 1));
    std::string keyword;
    for (char c : item)
      if (longForms || !IsScpiLowerLetter(c)) keyword += c;
    keywords.push_back(std::move(keyword));
  }
  return keywords;
}

ScpiRowDescriptor Describe(const ScpiCommandRow& row) {
  const ScpiRowCall& call = row.Call;
  ScpiRowDescriptor d;
  d.Row = row.Name;
  d.Kind = call.Kind;
  d.Reply = call.Reply;
  if (call.Path.empty()) DerivePath(row.Pattern, d);
  else ParseVia(call.Path, d);
  // The next parameter not yet taken. Suffix and Constant leave it alone and a pair moves it by
  // two, so the rules Suffix, IntPair, Signed read the suffix, then parameters 0 and 1, then
  // parameter 2.
  int param = 0;
  for (std::size_t i = 0; i < call.ArgCount; ++i) {
    const ScpiArgSpec& spec = call.Args[i];
    switch (spec.Rule) {
      case ScpiRule::Suffix: d.Args.push_back(SuffixArg(spec.Value, spec.Minus1)); break;
      case ScpiRule::Constant: d.Args.push_back(Arg(ScpiRule::Constant, spec.Value)); break;
      case ScpiRule::IntPair: d.Args.push_back(PairArg(param, param + 1)); param += 2; break;
      case ScpiRule::MagnitudePair: d.Args.push_back(MagnitudePairArg(param, param + 1)); param += 2; break;
      case ScpiRule::Keyword: {
        const std::size_t slot = static_cast<std::size_t>(param);
        // A position past the row's slots gives an empty choice list, and so an empty keyword
        // table, instead of a read out of range.
        const std::string_view choices = slot < row.Slots.size() ? row.Slots[slot].Choices : std::string_view{};
        d.Args.push_back(KeywordArg(param++, KeywordsOf(choices, spec.LongForms)));
        break;
      }
      default: d.Args.push_back(Arg(spec.Rule, param++)); break;
    }
  }
  return d;
}

// Every row that makes a call, in table order, and where each row's call stands; made once,
// never per command.
struct RowCallTable {
  std::vector<ScpiRowDescriptor> Calls;
  // Indexed by row: the position of its descriptor in Calls, or -1 for a row that makes no call.
  std::array<int, ScpiCommandCount> At{};
};

const RowCallTable& TableDescriptors() {
  static const RowCallTable table = [] {
    RowCallTable t;
    for (const ScpiCommandRow& row : ScpiCommandTable) {
      // The size is read before the push, so it is the position the new descriptor is about to
      // take.
      t.At[RowIndex(row.Name)] = row.Call.Calls ? static_cast<int>(t.Calls.size()) : -1;
      if (row.Call.Calls) t.Calls.push_back(Describe(row));
    }
    return t;
  }();
  return table;
}

}  // namespace

const ScpiRowDescriptor* RowDescriptor(Row row) {
  const RowCallTable& table = TableDescriptors();
  // Must come before At is read, since a row number from outside the table would index past the
  // array.
  if (RowIndex(row) >= ScpiCommandCount) return nullptr;
  const int at = table.At[RowIndex(row)];
  // The pointer leads into the static table, which does not change once built, so callers may keep
  // it while the program runs.
  return at < 0 ? nullptr : &table.Calls[static_cast<std::size_t>(at)];
}

// Returns copies, and only of rows whose use is Call. Other rows with a call are still found
// through RowDescriptor.
std::vector<ScpiRowDescriptor> AllRowDescriptors() {
  std::vector<ScpiRowDescriptor> all;
  for (const ScpiRowDescriptor& d : TableDescriptors().Calls)
    if (CommandRow(d.Row).Call.Use == ScpiRowUse::Call) all.push_back(d);
  return all;
}

// A row without a call is left out, which makes the list shorter than four; BridgeHandlerFaults
// looks for that.
const std::vector<ScpiRowDescriptor>& DeviceCallDescriptors() {
  static const std::vector<ScpiRowDescriptor> table = [] {
    std::vector<ScpiRowDescriptor> rows;
    for (Row row : {Row::Common_CLS, Row::SYSTem_LOCal, Row::SYSTem_REMote, Row::SYSTem_RWLock})
      if (const ScpiRowDescriptor* d = RowDescriptor(row)) rows.push_back(*d);
    return rows;
  }();
  return table;
}

std::vector<std::string> BridgeHandlerFaults() {
  std::vector<std::string> faults;
  for (const ScpiCommandRow& row : ScpiCommandTable)
    if (row.Call.Use == ScpiRowUse::Call && !row.Call.Calls) faults.push_back(std::string(row.NameText) + ": no call");
  if (DeviceCallDescriptors().size() != 4) faults.emplace_back("a call of the device core has no row");
  // The two lists are checked apart, so a row that stands in both does not count as a second
  // descriptor.
  for (std::string& fault : CheckDescriptors(AllRowDescriptors())) faults.push_back(std::move(fault));
  for (std::string& fault : CheckDescriptors(DeviceCallDescriptors())) faults.push_back(std::move(fault));
  return faults;
}

bool RegisterBridgeHandlers(ScpiHandlerRegistry& registry, ScpiComClient& client) {
  // One fault anywhere keeps all rows from being registered.
  if (!BridgeHandlerFaults().empty()) return false;
  const std::vector<ScpiRowDescriptor> rows = AllRowDescriptors();
  return RegisterDescriptors(registry, client, std::span(rows));
}

int ScpiDeviceCalls::Run(Row row) {
  const ScpiRowDescriptor* descriptor = RowDescriptor(row);
  // The empty unit has no suffixes or parameters, so a suffix slot would read as 1. The code goes
  // back to the caller, and a value from the call is dropped.
  return descriptor ? RunDescriptorCall(Client, *descriptor, ScpiUnit{}) : ScpiExecutionError;
}

int ScpiDeviceCalls::CLS() { return Run(Row::Common_CLS); }
int ScpiDeviceCalls::LOCal() { return Run(Row::SYSTem_LOCal); }
int ScpiDeviceCalls::REMote() { return Run(Row::SYSTem_REMote); }
int ScpiDeviceCalls::RWLock() { return Run(Row::SYSTem_RWLock); }
