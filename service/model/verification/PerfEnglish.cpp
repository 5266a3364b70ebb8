/*
 * Builds the English text table of the verification form once and finds entries in it by component
 * name. MakePerfEnglishTexts lists the main pages' captions, turns the two summary text sets into
 * grid entries, and then lets the sub-test pages append theirs. PerfEnglishTexts holds the
 * finished table for the life of the program, and FindPerfEnglishText keeps an index of pointers
 * into it, so the table must not change after it is built.
 */
#include "service/model/verification/PerfEnglish.h"

#include <unordered_map>

#include "service/model/verification/Perf757Texts.h"
#include "service/model/verification/PerfItems.h"
#include "service/model/verification/Perf75Texts.h"

namespace {

// A caption is exactly one line, even when the text is empty: the entry then holds one empty line,
// which differs from having no entry.
TPerfEnglishText PerfCaption(std::string name, TPerfTextKind kind, std::string text) {
  return {std::move(name), kind, {std::move(text)}, {}};
}

// A summary grid's template: the English titles, names, clauses and limits by column.
TPerfEnglishText PerfSummaryGrid(std::string name, const TSummaryTexts& texts, int rows) {
  // Lines stays empty for a grid; its texts go into Columns alone.
  TPerfEnglishText entry{std::move(name), TPerfTextKind::Grid, {}, {}};
  for (int c = 0; c < SummaryColumnCount; ++c) {
    TPerfGridColumnText column{std::string(texts.Titles[static_cast<std::size_t>(c)]), {}};
    // Each column gets its full height of blank strings first, because the loops below write by
    // row index and do not extend it. Columns without texts of their own stay blank.
    column.Strings.assign(static_cast<std::size_t>(rows), "");
    entry.Columns.push_back(std::move(column));
  }
  // Indexing is unchecked, so `rows` must cover the names and the highest clause and limit row: at
  // least 46 for the primary texts (rows 0 to 45) and 32 for the periodic ones (rows 0 to 31).
  for (std::size_t r = 0; r < texts.Names.size(); ++r) entry.Columns[scName].Strings[r] = std::string(texts.Names[r]);
  for (const auto& [row, text] : texts.Clauses) entry.Columns[scClause].Strings[static_cast<std::size_t>(row)] = text;
  for (const auto& [row, text] : texts.Limits) entry.Columns[scLimit].Strings[static_cast<std::size_t>(row)] = text;
  return entry;
}

std::vector<TPerfEnglishText> MakePerfEnglishTexts() {
  using K = TPerfTextKind;
  // Component names carry 75x where the captions show 7.6.x: ts751 is titled 7.6.1.
  // VerificationItems pairs the same two numberings in its first and last fields.
  std::vector<TPerfEnglishText> t{
      PerfCaption("tsPrimary", K::TabSheet, "Main"),
      PerfCaption("tsPeriod", K::TabSheet, "Main"),
      PerfCaption("ts751", K::TabSheet, "7.6.1"),
      PerfCaption("ts752", K::TabSheet, "7.6.2"),
      PerfCaption("ts753", K::TabSheet, "7.6.3"),
      PerfCaption("ts754", K::TabSheet, "7.6.4"),
      PerfCaption("ts755", K::TabSheet, "7.6.5"),
      PerfCaption("ts756", K::TabSheet, "7.6.6"),
      PerfCaption("ts757a", K::TabSheet, "7.6.7 (1)"),
      PerfCaption("ts757b", K::TabSheet, "7.6.7 (2)"),
      PerfCaption("ts758", K::TabSheet, "7.6.8"),
      PerfCaption("ts759", K::TabSheet, "7.6.9"),
      PerfCaption("ts7510", K::TabSheet, "7.6.10"),
      PerfCaption("ts7511", K::TabSheet, "7.6.11"),
      PerfCaption("lbPrimHeader1", K::Label, "Kvezo-716 Network Analyzer Primary Performance Test Record"),
      PerfCaption("lbPeriodHeader1", K::Label, "Kvezo-716 Network Analyzer Periodic Performance Test Record"),
      PerfCaption("lbPrimHeader2", K::Label, "Serial Number:"),
      PerfCaption("lbPeriodHeader2", K::Label, "Serial Number: "),
      PerfCaption("lbPrimHead_3", K::Label, "Date:"),
      PerfCaption("lbPeriodHead_3", K::Label, "Date: "),
      PerfCaption("lbPrimExec", K::Label, "Position:"),
      PerfCaption("lbPeriodExec", K::Label, "Position:"),
      PerfCaption("lbPrimName", K::Label, "Name:"),
      PerfCaption("lbPeriodName", K::Label, "Name:"),
      PerfCaption("lbPrimSign", K::Label, "Signture:"),
      PerfCaption("lbPeriodSign", K::Label, "Signature:"),
      PerfCaption("btPrintPrim", K::Button, "Print"),
      PerfCaption("btPrdPrint", K::Button, "Print"),
      PerfCaption("btClose_1", K::Button, "Close"),
      PerfCaption("btClose_2", K::Button, "Close"),
      PerfSummaryGrid("grPrimary", PrimarySummaryTexts(true), PrimaryRowCount),
      PerfSummaryGrid("grPeriod", PeriodicSummaryTexts(true), PeriodicRowCount),
      // The second title lines of three sub-test pages have no English counterpart.
      PerfCaption("lb753_2", K::Label, ""),
      PerfCaption("lb757a_2", K::Label, ""),
      PerfCaption("lb757b_6", K::Label, ""),
  };
  // The two summaries do not have the same tests: there is no btPrim758, and no btPrd75, btPrd753,
  // btPrd754 or btPrd757. These are the places where VerificationItems has -1.
  for (const char* name : {"btPrim71", "btPrim72", "btPrim73", "btPrim74", "btPrim75", "btPrim751", "btPrim752",
                           "btPrim753", "btPrim754", "btPrim755", "btPrim756", "btPrim757a", "btPrim757b",
                           "btPrim759", "btPrim7510", "btPrim7511", "btPrd71", "btPrd72", "btPrd73", "btPrd74",
                           "btPrd751", "btPrd752", "btPrd755", "btPrd756", "btPrd758", "btPrd759", "btPrd7510",
                           "btPrd7511"}) {
    t.push_back(PerfCaption(name, K::Button, "Execute"));
  }
  for (const char* name : {"bt751_Main", "bt752_Main", "bt753_Main", "bt754_Main", "bt755_Main", "bt756_Main",
                           "bt757a_Main", "bt757b_Main", "bt758_Main", "bt759_Main", "bt7510_Main", "bt7511_Main"}) {
    t.push_back(PerfCaption(name, K::Button, "Main Page"));
  }
  // Both calls must come before the table is returned, since the index is made once from the
  // finished table and would not see later entries.
  AppendPerf75EnglishTexts(t);
  AppendPerf757EnglishTexts(t);
  return t;
}

}  // namespace

const std::vector<TPerfEnglishText>& PerfEnglishTexts() {
  static const std::vector<TPerfEnglishText> table = MakePerfEnglishTexts();
  return table;
}

const TPerfEnglishText* FindPerfEnglishText(const std::string& name) {
  // Pointers to the entries are enough because the table is a constant static vector whose
  // elements never move.
  static const std::unordered_map<std::string, const TPerfEnglishText*> index = [] {
    std::unordered_map<std::string, const TPerfEnglishText*> map;
    // emplace keeps the first entry of a name, so a second entry with the same name would stand in
    // the table but not be found here.
    for (const TPerfEnglishText& entry : PerfEnglishTexts()) map.emplace(entry.Name, &entry);
    return map;
  }();
  const auto it = index.find(name);
  return it == index.end() ? nullptr : it->second;
}

std::vector<std::string> PerfAdapterBlockNames() {
  std::vector<std::string> names{"lbPrimHeader3", "lbPeriodHeader3"};
  for (int i = 1; i <= 6; ++i) {
    // Adds four names for each number, from lbPrimA1, edPrimA1, lbPeriodA1 and edPeriodA1 up to
    // number 6: 24 names after the two headers.
    for (const char* stem : {"lbPrimA", "edPrimA", "lbPeriodA", "edPeriodA"}) names.push_back(stem + std::to_string(i));
  }
  return names;
}
