#pragma once
// The English texts put on a form's components by name: a component whose class matches
// its entry's takes the entry's caption, memo lines or grid columns; others stay as
// they are.

#include <functional>
#include <string>

#include "service/model/verification/PerfEnglish.h"

class QTabWidget;
class QWidget;

using TPerfTextLookup = std::function<const TPerfEnglishText*(const std::string& name)>;

// Every named component below `root`; the pages of `tabs` (may be null) count as tab sheets.
void ApplyPerfEnglishTexts(QWidget* root, QTabWidget* tabs, const TPerfTextLookup& find);
