#pragma once
// What the calibration nodes act on, resolved anew at every call from the node's channel:
// its scan range, its calibration data and the program's one calibrator.

#include "automation/ModelAccess.h"
#include "automation/Node.h"

class TCalData;
class TCalibrator;
class TScanRange;

TCalData& NodeCalData(const TNode& node);
// The main window's calibrator; 200 "Execution error" while there is none (the program
// shut down).
TCalibrator& ProgramCalibrator();

// The port a calibration of the chosen kind addresses: the thru's source port for
// response thru and one-path two-port, the reflection port for the one-port kinds;
// `otherwise` for the full two-port and any other value.
int CalMethodPort(const TCalData& data, int otherwise);
