#pragma once
// The measurements at one step-attenuator setting over every point of the active range,
// shared by the power minimum and the factory power calibration, and the display forms the
// levelling procedures write their results in.

#include <functional>
#include <vector>

#include "core/Types.h"

class ILevellingFrame;
class TChannel;
class TScanRange;
class TServiceSettings;
class TTrace;

// The meter in dBm at each point, point by point in single-point mode at the point's own
// frequency for the port; each reading shown on the port's power-sensor trace. False when
// cancelled, when a reading fails ("*** Power Mesurement Error ***"), or when the
// operator aborts the plausibility check (modal result 2). Retry measures again.
bool MeasurePowerAtStep(ILevellingFrame& frame, int step, std::vector<double>& p);
// The port's reference receiver (linear) at each point after one sweep; the same rules.
bool MeasureRAtStep(ILevellingFrame& frame, int step, std::vector<double>& r);
// 20 log10 R + K from a reference-receiver sweep at the setting; the same rules.
bool PowerFromR(ILevellingFrame& frame, int step, std::vector<double>& p, const std::vector<double>& k);

// Point by point over the active range's n points in single-point mode: `read` measures
// point i at the port's own frequency there (false: the reading failed), and what it gives
// in W shows on the port's power-sensor trace. Stops when cancelled; single-point mode
// ends after. False when a reading failed or the range went or changed meanwhile.
bool SensorPass(ILevellingFrame& frame, int port, int n,
                const std::function<bool(int i, double frequency, double& watts)>& read);

// One meter reading in dBm; false on a meter failure or a value that is not finite.
bool ReadMeterDbm(ILevellingFrame& frame, double frequency, double& dbm);

// The active channel's range, looked up again after every pump (a wait may have changed
// it); null without one.
TScanRange* LevellingActiveRange(ILevellingFrame& frame);
// The frequency the port sees at point i (its own in frequency-offset mode).
double LevellingPortFrequency(const TScanRange& range, int port, int i);
// The port's ratio traces show x at point i.
void ShowRatioAt(TScanRange& range, int port, int i, const TComplex& x);
// An absolute-receiver trace of the port in Log Mag shows the level L (dB) at point i.
void ShowLevelAt(TScanRange& range, int port, int i, double level);
// The port's power-sensor trace shows the reading (W) at point i.
void ShowSensorAt(TScanRange& range, int port, int i, double watts);

// The overrides the power procedures measure under: the attenuator in the program's hands,
// no meander, ramp or DDS sweep.
void SetPowerMeasureSwitches(TServiceSettings& settings);
// Two traces on the channel: the port's power sensor, then its reference receiver, both
// with the reference at -30 dB. The receiver's trace.
TTrace* ShowSensorAndReceiver(TChannel& channel, int port);
