#pragma once
// The instruction memos of the transmission and reflection pages and their rows of the
// verification form's English table.

#include <string>
#include <vector>

#include "service/model/verification/PerfEnglish.h"

// The Russian lines of memo `name` ("me757a", "me757b", "me758", "me759"); empty for
// another name.
const std::vector<std::string>& Perf757RussianMemo(const std::string& name);
// Captions, memos and grid templates of the four pages (the full-service reflection page
// has none).
void AppendPerf757EnglishTexts(std::vector<TPerfEnglishText>& table);
