#pragma once
// The table editors that edit a trace's tables (limit line, ripple limit) and the range's
// own (segments), over a trace of a real scan range from 1 to 3 GHz, 201 points, linear.
// A fixture frees its editors in ReleaseEditors, before the channel and its trace go.

#include <memory>

#include "core/AppContext.h"
#include "core/Lang.h"
#include "tests/support/BareTraceChannel.h"
#include "tests/support/RawRangeFixture.h"
#include "tests/ui/editors/EditorHarness.h"

class TraceTableHarness : public EditorHarness {
 protected:
  void SetUp() override {
    EditorHarness::SetUp();
    InstallModel();
    TAppContext::Instance().Install(std::make_unique<TPowerModule>());
    TAppContext::Instance().Attach<ISynthPlan>(&Plan);
    TAppContext::Instance().Install(std::make_unique<TLang>())->UsesEnglish = 1;
    Scanner = MakeOwned<TFakeScanner>();
    Range = CreateFObject<TScanRange>(Scanner.get());
    Range->SetSystemCorrection(false);
    Range->BeginUpdate();
    Range->SetSweepType(TSweepType::Linear);
    Range->SetStartFrequency(1e9);
    Range->SetStopFrequency(3e9);
    Range->SetPoints(201);
    Range->EndUpdate();
    Channel = MakeOwned<TBareTraceChannel>(Range);
    Trace = CreateFObject<TTrace>(Channel.get(), MeasParam::S21);
  }
  void TearDown() override {
    EditorHarness::TearDown();
    ReleaseEditors();
    Channel.Reset();
  }
  virtual void ReleaseEditors() = 0;

  TGridPlan Plan;
  TOwned<TFakeScanner> Scanner;
  TScanRange* Range = nullptr;
  TOwned<TBareTraceChannel> Channel;
  TTrace* Trace = nullptr;
};
