#pragma once
// The automation server's registration record in the user's settings: what a client that
// finds no server needs to start one (the program and its arguments), and the identity the
// bridge and scripts expect.

#include <string>

#include "platform/base/SettingsStore.h"

inline constexpr const char* AutomationRegistrationKey =
    "\\Software\\MERVAK\\Automation\\Kvezo716.Application";

struct TRegistrationRecord {
  std::string Program;
  std::string Arguments;
};

// Writes the record with `program` (absolute) as the program; throws EFileError when the
// settings file cannot be written.
void WriteRegistrationRecord(TSettingsStore& store, const std::string& program);
void EraseRegistrationRecord(TSettingsStore& store);
// False when there is no record or it names no program.
bool ReadRegistrationRecord(const TSettingsStore& store, TRegistrationRecord& record);
// This program's own file, from /proc/self/exe; empty when unreadable.
std::string OwnProgramPath();
