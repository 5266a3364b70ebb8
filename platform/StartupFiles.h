#pragma once
// The files the program reads at start on the operator's behalf (kits, the kits' settings,
// "Setup.dat", "Interface.dat", the user's "InstrumentConfig.ini"): taken whole or refused
// where the operator sees it. A file
// refused stays as it is: the program never writes over it at shutdown, and a save the
// operator or a client asks for into its slot first keeps it beside itself.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/IniFiles.h"

class TFastIni;

// The file at `path` read whole; null when there is no file (a folder counts as none).
// A file that cannot be read, ends inside a line (TFastIni::FileCutInALine), or, given a
// `section`, holds text other than blanks without it or with that section's header alone,
// is refused through RefuseStartupFile and gives null. A file refused before gives null
// without a second notice.
std::unique_ptr<TFastIni> ReadStartupFile(const std::string& path, std::uint64_t maxBytes,
                                          std::string_view section = {});

// The sections the modules keep in "Setup.dat": the model row, the remote-control switches,
// the power meter and the miscellaneous set-up of older files.
inline constexpr std::array<std::string_view, 4> SetupFileSections = {"Hardware", "GPIBSetup", "Power Meter Setup",
                                                                     "MiscSetup"};

// "Setup.dat" at `path`, read as ReadStartupFile reads a file without `section`, and refused
// as of another kind too when it holds text other than blanks but none of SetupFileSections.
std::unique_ptr<TFastIni> ReadSetupFile(const std::string& path, std::uint64_t maxBytes);

// One notice naming the file and the reason (`text`, in the interface language), and the
// path remembered as refused.
void RefuseStartupFile(const std::string& path, const std::string& text);

// Whether a notice of this topic is a start-up file's refusal: the program works on
// without that file.
bool IsStartupFileNoticeTopic(const std::string& topic);

// Whether the file at `path` was refused at start and was not since kept aside.
bool StartupFileRefused(const std::string& path);

// Before a write into the slot of a refused file that the operator or a client asked for:
// the file moves to "<path>.refused" (".refused.2", ".refused.3"... when that name is
// taken; nothing is ever replaced, also where the file system gives no hard links) and is
// no longer counted as refused. Does nothing for a file not refused. Throws EFileError
// when it cannot be moved, so the write that follows does not happen.
void KeepRefusedFileAside(const std::string& path);

// The lines `write` puts into an empty store: a module's settings as its saver writes them,
// taken at start and at shutdown to tell whether any was chosen in between.
TStrings SettingsWritten(const std::function<void(TCustomIniFile* ini)>& write);

// Forgets every refusal (tests start each case afresh).
void ForgetRefusedStartupFiles();
