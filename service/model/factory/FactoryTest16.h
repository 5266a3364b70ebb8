#pragma once
// Factory test 16: how cleanly the source settles after a port switch, a retune across the
// range, the attenuator ramp 62 -> 0 dB and the +2 dB DAC step; each the peak-to-peak of
// the port's reference receiver against a reference sweep, at one frequency.

class TFactoryReport;

// The grid "gr16" with its names and the section "15".
void RegisterFactoryTest16(TFactoryReport& report);
// Row by row, port 1 before port 2; the first measurement that does not complete ends it.
void RunFactoryTest16(TFactoryReport& report);
void EvaluateFactoryTest16(TFactoryReport& report);

// Each raises `worst` to its peak-to-peak when larger; false when a sweep wait was
// cancelled. MeasureDacStep also returns false at once without the port's +2 dB code.
bool MeasurePortSwitch(TFactoryReport& report, int port, double& worst, double frequency);
bool MeasureRetune(TFactoryReport& report, int port, double& worst, double measured, double jump);
bool MeasureAttRamp(TFactoryReport& report, int port, double& worst, double frequency);
bool MeasureDacStep(TFactoryReport& report, int port, double& worst, double frequency);
