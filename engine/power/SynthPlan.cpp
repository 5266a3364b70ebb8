/*
 * Forwards the plan interface to the bound TSynt716. Each call dereferences Synt, which is null by
 * default, so Bind must come before the first use.
 */
#include "engine/power/SynthPlan.h"

#include "engine/power/Synthez716.h"

double TSynt716Plan::IFAccuracy() const { return Synt->IFAccuracy; }

// Only the source chain takes these limits; the oscillator chain keeps its own.
void TSynt716Plan::SetSourceTolerance(double below, double above) {
  Synt->SourceChain.TolBelow = below;
  Synt->SourceChain.TolAbove = above;
}

bool TSynt716Plan::FirstSourceSetting(TSynthRecord& out, double a, double b, double c) {
  return Synt->FirstSourceSetting(out, a, b, c);
}

bool TSynt716Plan::NextSourceSetting(TSynthRecord& out, double a, double b, double c) {
  return Synt->NextSourceSetting(out, a, b, c);
}

bool TSynt716Plan::FirstLoSetting(TSynthRecord& out, double a, double b, double c) {
  return Synt->FirstLoSetting(out, a, b, c);
}

double TSynt716Plan::GetRecordFrequency(const TSynthRecord& record) const { return Synt->GetRecordFrequency(record); }
