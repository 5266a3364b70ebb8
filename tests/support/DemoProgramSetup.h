#pragma once
// The whole program's set-up on a sweep context: its loop, fake clock, locks folder and
// recording notifier, the settings files in the context's folder, no tones and no signal
// watch. WriteDemoSettings puts the demo switch into that settings file.

#include <string>

#include "program/Program.h"
#include "tests/support/SweepContext.h"
#include "tests/support/TempDir.h"

inline void WriteDemoSettings(const TTempDir& dir) {
  WriteBytes(dir.Path("settings.ini"), "[Kvezo]\r\nDemoMode=Yes\r\n");
}

inline TProgramSetup DemoProgramSetup(TSweepContext& context) {
  TProgramSetup setup;
  setup.Loop = &context.Loop;
  setup.Clock = &context.Clock;
  setup.SettingsFile = context.Dir.Path("settings.ini");
  setup.MachineSettingsFile = context.Dir.Path("no-machine-settings.ini");
  setup.LockFolder = context.LockFolder();
  setup.Notifier = &context.Notifier;
  setup.Tones = false;
  setup.WatchSignals = false;
  return setup;
}
