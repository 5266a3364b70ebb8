#pragma once
// The factory calibrations on the service form: the power calibration's step in the run
// frame's place, and the texts of its boxes.

#include <string>

class TService;

// The power calibration's step function in the form's run frame.
void InstallFactoryCalSteps(TService& service);

// The "Power Level Step" box: the drop d (dB) from setting s - 1 to s at a frequency (Hz).
std::string PowerLevelStepText(int s, double d, double frequency);
// The summary box before the write.
std::string PowerCalSummaryText(double minStep, double maxStep, double highest, int dac0, int dac15);
