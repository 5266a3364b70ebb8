/*
 * Keeps, under one settings key, the record a client needs to start the automation server, and
 * finds the running executable's own path.
 */
#include "remote/ServerRegistration.h"

#include <filesystem>

void WriteRegistrationRecord(TSettingsStore& store, const std::string& program) {
  // Written at every start: one file replacement at most, none when the record is there.
  store.WriteStrings(AutomationRegistrationKey, {{"Description", "Kvezo716 Object"},
                                                 {"CLSID", "{CFDE8870-D3CF-4F1E-BC0F-8DA88D070458}"},
                                                 {"Program", program},
                                                 {"Arguments", "/Automation"},
                                                 {"ThreadingModel", "Single"},
                                                 {"Version", "1.0"},
                                                 {"Typelib", "{6DF23ADF-467C-416A-9E3C-BD8CBF412423}"}});
}

void EraseRegistrationRecord(TSettingsStore& store) { store.EraseKey(AutomationRegistrationKey); }

bool ReadRegistrationRecord(const TSettingsStore& store, TRegistrationRecord& record) {
  const std::string key = AutomationRegistrationKey;
  // Only an absolute path counts as a program: an empty or relative one reads as no record.
  if (!store.ReadString(TSettingsScope::User, key, "Program", record.Program) ||
      record.Program.empty() || record.Program[0] != '/')
    return false;
  // Arguments may be missing; clearing them keeps text already in the caller's record from passing
  // for stored arguments.
  if (!store.ReadString(TSettingsScope::User, key, "Arguments", record.Arguments))
    record.Arguments.clear();
  return true;
}

std::string OwnProgramPath() {
  std::error_code ec;
  // With the error code a failed read throws nothing and gives an empty path, which
  // ReadRegistrationRecord would reject if it were recorded.
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}
