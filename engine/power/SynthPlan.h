#pragma once
// What the point builder needs of the synthesizer plan: the searches of the two chains,
// the source chain's tolerances and the IF accuracy. The range reaches the plan through
// this seam so that a plan with a known set of reachable frequencies can stand in.

#include "core/AppContext.h"
#include "engine/link/SynthRecord.h"

class TSynt716;

class ISynthPlan {
 public:
  virtual ~ISynthPlan() = default;
  // Hz: the local-oscillator chain's tolerance and the smallest of the source chain.
  virtual double IFAccuracy() const = 0;
  // How far the source output may lie below and above its target in the next searches.
  virtual void SetSourceTolerance(double below, double above) = 0;
  // a: the frequency the spur test examines; b: the nominal point frequency; c: the exact
  // target. False when nothing is found.
  virtual bool FirstSourceSetting(TSynthRecord& out, double a, double b, double c) = 0;
  // Continues the source search after its last success.
  virtual bool NextSourceSetting(TSynthRecord& out, double a, double b, double c) = 0;
  virtual bool FirstLoSetting(TSynthRecord& out, double a, double b, double c) = 0;
  virtual double GetRecordFrequency(const TSynthRecord& record) const = 0;
};

// A plan put in place of the synthesizer module (tests); empty in the program.
inline constexpr TModuleRef<ISynthPlan> SynthPlan{};

// The synthesizer module as a plan.
class TSynt716Plan : public ISynthPlan {
 public:
  explicit TSynt716Plan(TSynt716* synt = nullptr) : Synt(synt) {}
  void Bind(TSynt716* synt) { Synt = synt; }

  double IFAccuracy() const override;
  void SetSourceTolerance(double below, double above) override;
  bool FirstSourceSetting(TSynthRecord& out, double a, double b, double c) override;
  bool NextSourceSetting(TSynthRecord& out, double a, double b, double c) override;
  bool FirstLoSetting(TSynthRecord& out, double a, double b, double c) override;
  double GetRecordFrequency(const TSynthRecord& record) const override;

 private:
  TSynt716* Synt;
};
