#pragma once
// Kits and a calibrator for the service tools that calibrate on the bench, handed to its
// host for as long as this lives; declare it after the bench, so it is gone before it.

#include "calibration/CalKitsDM.h"
#include "calibration/Calibrator.h"
#include "core/AppContext.h"
#include "tests/support/ServiceBench/ServiceBench.h"

class TBenchCalibrator {
 public:
  explicit TBenchCalibrator(TServiceBench& bench) : Bench(bench) {
    TAppContext::Instance().Attach<TCalKitsDMBase>(&Kits);
    Kits.DataModuleCreate();
    Bench.Host.TheCalibrator = &Calibrator;
  }
  ~TBenchCalibrator() {
    Bench.Host.TheCalibrator = nullptr;
    TAppContext::Instance().Attach<TCalKitsDMBase>(nullptr);
  }
  TBenchCalibrator(const TBenchCalibrator&) = delete;
  TBenchCalibrator& operator=(const TBenchCalibrator&) = delete;

  TServiceBench& Bench;
  TCalKitsDM Kits;
  TCalibrator Calibrator;
};
