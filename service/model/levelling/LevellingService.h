#pragma once
// The levelling and compression procedures on the service form: its window, waits and
// checks as their frame, its result tables as theirs, and their step functions in its
// run frame's places.

#include "service/model/levelling/LevellingFrame.h"
#include "service/model/levelling/LevellingTables.h"

class TService;

class TServiceLevellingFrame : public ILevellingFrame {
 public:
  explicit TServiceLevellingFrame(TService& service) : Tools(service) {}
  IServiceHost& Host() override;
  TServiceSettings& Settings() override;
  TPowerMeter& Meter() override;
  double FreqLimit() const override;
  int ModalResult() const override;
  void SetModalResult(int result) override;
  void SetMessage(const std::string& text) override;
  void Wait(unsigned ms) override;
  bool SweepOnce() override;
  double WaitTracePoint(int i) override;
  void SetIFBWForStep(int step) override;
  double GetSensorMinLevel() override;
  int CheckCurve(const std::vector<double>& values, const std::string& title, double adjacentLimit,
                 double rippleLimit) override;
  void BuildSegmentPlan(TScanRange& range, int type, double limit) override;

 private:
  TService& Tools;
};

// The form's five result tables.
TLevellingTables LevellingTablesOf(TService& service);

// Test level, R- and T-receiver compression, power minimum and port power as the form's
// step functions. A step runs only with a host, the settings and the meter in place;
// without them the window shows nothing and waits for "Cancel".
void InstallLevellingSteps(TService& service);
