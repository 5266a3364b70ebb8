#pragma once
// The English texts of the verification form, one table keyed by component name and
// class: captions, memo lines and grid columns. The form applies it once at construction
// when the interface is English; a component without an entry keeps its Russian text, an
// entry with an empty caption empties it. The sub-test pages add their rows at the end.

#include <string>
#include <vector>

// The component classes whose texts the table carries.
enum class TPerfTextKind { Button, CheckBox, Label, RadioGroup, TabSheet, Memo, Grid };

struct TPerfGridColumnText {
  std::string Title;
  std::vector<std::string> Strings;
};

struct TPerfEnglishText {
  std::string Name;
  TPerfTextKind Kind;
  // Caption (one line), memo lines, or nothing for a grid.
  std::vector<std::string> Lines;
  std::vector<TPerfGridColumnText> Columns;
};

const std::vector<TPerfEnglishText>& PerfEnglishTexts();
// The entry of that name, or null.
const TPerfEnglishText* FindPerfEnglishText(const std::string& name);

// The components of the main pages' adapter block, hidden in the English interface.
std::vector<std::string> PerfAdapterBlockNames();
