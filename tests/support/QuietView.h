#pragma once
// A channel window for channels that run without a display: it draws nothing and keeps
// none of its own state in the channel's files.

#include <string>

#include "traces/View.h"

class TQuietView : public TViewBase {
 public:
  void UpdateLayout() override {}
  void RequestUpdate() override {}
  void InvalidatePanels() override {}
  void SetMaximizeTrace(bool on) override { MaximizeTrace = on; }
  void SaveToIni(TCustomIniFile*, const std::string&, int) override {}
  void LoadFromIni(TCustomIniFile*, const std::string&, int) override {}
};
