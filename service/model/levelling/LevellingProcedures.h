#pragma once
// The levelling and compression procedures of the service window, for the port
// `PwrTunPort` on the active channel. Each step function runs the whole procedure inside
// the window's first timer event, ends with the modal result 1 on success, leaves 0 with an
// error text on failure (the window waits for "Cancel"), and stops early once the modal
// result is set. The service form's run frame connects the meter and shows the window
// around them (LevellingService.h installs them there).

class ILevellingFrame;
struct TLevellingTables;

// The attenuator setting and DAC code giving `TestLevel` at each point of the service plan.
void CalibrateTestLevelStep(ILevellingFrame& frame, TLevellingTables& tables);
// The port's reference-receiver compression at the test level against 18 dB lower.
void MeasureRCompressionStep(ILevellingFrame& frame, TLevellingTables& tables);
// The test receiver of `PwrTunPort` driven by the other port at its test level.
void MeasureTCompressionStep(ILevellingFrame& frame, const TLevellingTables& tables);
// The lowest level the source gives, at every one of 51 points.
void MeasurePowerMinimumStep(ILevellingFrame& frame);
// The meter at every point of the current sweep on the power-sensor trace; the channel
// keeps its settings.
void MeasurePortPowerStep(ILevellingFrame& frame);
