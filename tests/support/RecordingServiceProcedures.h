/*
 * Each override appends its own name to one shared list, so a test reads back both which
 * procedures ran and in what order, repeats included.
 */
#pragma once
// Service procedures that only record which were started, for tests of the keys that
// start them.

#include <string>
#include <vector>

#include "ui/model/ServiceForms.h"

class TRecordingServiceProcedures : public IServiceProcedures {
 public:
  std::vector<std::string> Calls;
  // The procedures with a result report success every time, so a caller takes its success path.
  bool CalibrateTestLevel() override {
    Calls.push_back("CalibrateTestLevel");
    return true;
  }
  bool MeasureRCompression() override {
    Calls.push_back("MeasureRCompression");
    return true;
  }
  bool MeasureTCompression() override {
    Calls.push_back("MeasureTCompression");
    return true;
  }
  bool MeasurePowerMinimum() override {
    Calls.push_back("MeasurePowerMinimum");
    return true;
  }
  void FactoryPowerCal() override { Calls.push_back("FactoryPowerCal"); }
  void FactoryF2Cal() override { Calls.push_back("FactoryF2Cal"); }
  void WritePortCal() override { Calls.push_back("WritePortCal"); }
  void StartAdapterMeasure() override { Calls.push_back("StartAdapterMeasure"); }
  void StopAdapterMeasure() override { Calls.push_back("StopAdapterMeasure"); }
  // The name follows one space: "a.ini" is recorded as "ApplySaveAdapter a.ini".
  void ApplySaveAdapter(const std::string& fileName) override { Calls.push_back("ApplySaveAdapter " + fileName); }
};
