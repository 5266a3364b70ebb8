// The start-up check of the rows' calls against their rows: a call that reads a parameter
// its row does not have, or a keyword table that does not match its choice list, would
// otherwise fail only when a controller sends that command.

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>

#include "bridge/ScpiCommandTable.h"
#include "bridge/ScpiDescriptor.h"

namespace {

bool ParamRule(ScpiRule rule) {
  // For these two rules Source is a suffix slot or the value itself; for the others it is a
  // parameter position to be checked against the row.
  return rule != ScpiRule::Suffix && rule != ScpiRule::Constant;
}

bool NumericSlot(const ScpiSlot& slot) { return slot.Type == ScpiSlotType::Numeric; }

bool Matches(ScpiRule rule, const ScpiSlot& slot) {
  switch (rule) {
    case ScpiRule::Signed:
    case ScpiRule::Magnitude:
    case ScpiRule::Double:
    case ScpiRule::IntPair:
    case ScpiRule::MagnitudePair: return NumericSlot(slot);
    case ScpiRule::Number:
      // A row that also accepts a number beside MINimum and MAXimum is a choice slot with a
      // fallback. The list is compared as text, so another order or spelling does not match.
      return NumericSlot(slot) ||
             (slot.Type == ScpiSlotType::Choice && slot.Fallback && slot.Choices == "MINimum|MAXimum");
    case ScpiRule::Boolean: return slot.Type == ScpiSlotType::Boolean;
    case ScpiRule::Keyword: return slot.Type == ScpiSlotType::Choice;
    case ScpiRule::Text: return slot.Type == ScpiSlotType::String;
    case ScpiRule::RealList: return slot.Type == ScpiSlotType::List;
    case ScpiRule::Suffix:
    case ScpiRule::Constant: return true;
  }
  return false;
}

std::size_t ChoiceCount(std::string_view choices) {
  // Items are one more than the bars between them: "A|B|C" has 2 bars and 3 items. Empty text
  // would count as 1, so it is handled first.
  return choices.empty() ? 0 : static_cast<std::size_t>(std::count(choices.begin(), choices.end(), '|')) + 1;
}

}  // namespace

std::vector<std::string> CheckDescriptor(const ScpiRowDescriptor& d) {
  std::vector<std::string> faults;
  if (RowIndex(d.Row) >= ScpiCommandCount) {
    faults.push_back("row " + std::to_string(RowIndex(d.Row)) + ": not in the command table");
    // Returns at once, because the checks below need the row's entry in the command table. Later
    // faults are collected instead, so one run shows them together.
    return faults;
  }
  const ScpiCommandRow& row = CommandRow(d.Row);
  const std::string where = std::string(row.NameText) + ": ";
  // Each '#' in the pattern is one suffix slot, one on the member included:
  // "CALCulate#:PARameter#:SELect" has 2, so slots 0 and 1 may be read.
  const int suffixes = static_cast<int>(std::count(row.Pattern.begin(), row.Pattern.end(), '#'));
  const int slots = row.SlotCount();
  if (d.Member.empty()) faults.push_back(where + "no member");

  auto checkSuffix = [&](int slot, const std::string& what) {
    if (slot < 0 || slot >= suffixes) faults.push_back(where + what + " reads suffix " + std::to_string(slot));
  };
  for (const ScpiStep& step : d.Path)
    if (step.Index.From == ScpiFrom::Suffix || step.Index.From == ScpiFrom::SuffixMinus1)
      checkSuffix(step.Index.Value, step.Name);

  auto checkParam = [&](int index, ScpiRule rule, const std::string& what) {
    if (index < 0 || index >= slots) {
      faults.push_back(where + what + " reads parameter " + std::to_string(index) + " of " + std::to_string(slots));
      // Without this return the slot lookup below would go out of range.
      return;
    }
    if (!Matches(rule, row.Slots[static_cast<std::size_t>(index)]))
      faults.push_back(where + what + " does not match the kind of parameter " + std::to_string(index));
  };
  for (std::size_t i = 0; i < d.Args.size(); ++i) {
    const ScpiArgument& a = d.Args[i];
    const std::string what = "argument " + std::to_string(i);
    if (a.Rule == ScpiRule::Suffix) checkSuffix(a.Source, what);
    if (!ParamRule(a.Rule)) continue;
    checkParam(a.Source, a.Rule, what);
    // A pair reads two parameters, and both must exist and be numeric.
    if (a.Rule == ScpiRule::IntPair || a.Rule == ScpiRule::MagnitudePair) checkParam(a.Second, a.Rule, what);
    // The range is tested again because checkParam only records a fault and the loop goes on.
    if (a.Rule == ScpiRule::Keyword && a.Source >= 0 && a.Source < slots) {
      const std::size_t items = ChoiceCount(row.Slots[static_cast<std::size_t>(a.Source)].Choices);
      // Only the number of keywords is compared; keeping them in the order of the choices is up to
      // the table.
      if (a.Keywords.size() != items)
        faults.push_back(where + what + " has " + std::to_string(a.Keywords.size()) + " keywords for " +
                         std::to_string(items) + " choices");
    }
  }
  // Every parameter the row takes must be used by some argument.
  for (int s = 0; s < slots; ++s) {
    const bool used = std::any_of(d.Args.begin(), d.Args.end(), [s](const ScpiArgument& a) {
      // Second counts only for the pair rules, since a suffix argument uses it as a flag.
      return ParamRule(a.Rule) && (a.Source == s || ((a.Rule == ScpiRule::IntPair || a.Rule == ScpiRule::MagnitudePair) && a.Second == s));
    });
    if (!used) faults.push_back(where + "parameter " + std::to_string(s) + " is not passed");
  }
  const bool query = row.Pattern.ends_with('?');
  // Both sides must agree: a pattern ending in '?' needs a reply, and one without it must have
  // none.
  if (query != (d.Reply != ScpiReply::None))
    faults.push_back(where + (query ? "a query without a reply" : "a command with a reply"));
  return faults;
}

std::vector<std::string> CheckDescriptors(std::span<const ScpiRowDescriptor> descriptors) {
  std::vector<std::string> faults;
  std::set<Row> rows;
  for (const ScpiRowDescriptor& d : descriptors) {
    // The insert fails for a row already seen. The name is looked up only for a row inside the
    // table; others are called "a row".
    if (!rows.insert(d.Row).second)
      faults.push_back((RowIndex(d.Row) < ScpiCommandCount ? std::string(CommandRow(d.Row).NameText) : "a row") +
                       ": a second descriptor");
    for (std::string& fault : CheckDescriptor(d)) faults.push_back(std::move(fault));
  }
  return faults;
}
