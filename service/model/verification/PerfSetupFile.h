#pragma once
// Test setup files (".dat" in the PerformanceTest folder): data of the test equipment
// (certified attenuator values, air-line data), one section per page, several pages'
// sections in one file. Saving a section rewrites that section only.

#include <string>

#include "service/model/verification/PerfCells.h"

class IKeyFileDialogs;

inline constexpr const char* PerfSetupFilter = "Test Setup Data Files (*.dat)|*.dat|All files (*.*)|*.*";
inline constexpr const char* PerfSetupExt = "dat";

// The file's other sections kept, this one erased and written from the blocks. Throws
// EFileError naming the path.
void SavePerfSetupFile(const std::string& path, const std::string& section, const TPerfBlocks& blocks);
// The blocks read from the section; false, with nothing changed, when the file has no
// such section. Throws EFileError for a file that exists but cannot be read.
bool RecallPerfSetupFile(const std::string& path, const std::string& section, const TPerfBlocks& blocks);

// The same through the save and open dialogs in the PerformanceTest folder (made for a
// save only); a failure is shown to the operator: for a recall, also a file without the
// page's section or cut short, which is taken in nothing. True when the file was written
// or the section read, so the page evaluates.
bool SavePerfSetup(IKeyFileDialogs& dialogs, const std::string& section, const TPerfBlocks& blocks);
bool RecallPerfSetup(IKeyFileDialogs& dialogs, const std::string& section, const TPerfBlocks& blocks);
