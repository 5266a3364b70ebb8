#pragma once
// What the entry points of the verification and the factory protocols do alike: the
// operator's texts and error box, the instrument's serial number and today's date.

#include <functional>
#include <string>

#include "core/Lang.h"  // the texts go through Translated

// The error box with the text as it is.
void ShowReportError(const std::string& text);
// The instrument's serial number: `reader`'s when set, else the scanner's; empty without
// either.
std::string ReportSerialOf(const std::function<std::string()>& reader);
// The operator's answer to "Report file already exists. Continue ?": true for OK.
bool ReportReplaceAccepted();
// An opened report read by `load`, which gives the report's serial number, and checked
// against the instrument's (read by `reader`, as ReportSerialOf). False when the form is
// not to show it: the file could not be read (the error shown), or it is another
// instrument's report and the operator did not answer OK to going on.
bool OpenedReportAccepted(const std::function<std::string()>& load, const std::function<std::string()>& reader);
// Today as a report dates it: `todayText`'s when set, else "dd.MM.yyyy" of the wall clock.
std::string ReportToday(const std::function<std::string()>& todayText);
