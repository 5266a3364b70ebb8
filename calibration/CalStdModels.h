#pragma once
// The electrical models of the calibration standards: a lossy offset line of impedance
// OffsetZ0, one-way delay OffsetDelay and loss OffsetLoss (ohms per second at 1 GHz,
// growing with the square root of frequency), terminated by the standard's own load, all
// seen from a system of impedance Z0s. The calibrator evaluates them at every point of
// every calibration, so they allocate nothing and work out the angular frequency and the
// loss scale once per call.

#include "core/Types.h"

class TCalStd;

// The reflection at the input of the offset line whose termination reflects GammaT
// (referred to Z0s), at f in Hz. With OffsetLoss 0 the line is lossless and its loss
// terms are exactly 0, also at f = 0.
TComplex OffsetLineGamma(double Z0s, double OffsetLoss, double OffsetZ0, double OffsetDelay, TComplex GammaT,
                         double f);

// The terminations alone, referred to Z0s: the open's capacitance
// C(f) = C0 + C1 f + C2 f² + C3 f³, the short's inductance L(f) likewise from L0..L3, the
// load's ArbImpedance.
TComplex OpenTermination(const TCalStd& std, double f, double Z0s);
TComplex ShortTermination(const TCalStd& std, double f, double Z0s);
TComplex LoadTermination(const TCalStd& std, double Z0s);

// Whole standards; a null standard is the ideal one: +1, -1, 0, thru transmission 1
// with reflection 0.
TComplex OpenGamma(const TCalStd* std, double f, double Z0s);
TComplex ShortGamma(const TCalStd* std, double f, double Z0s);
TComplex LoadGamma(const TCalStd* std, double f, double Z0s);
TComplex ThruTransmission(const TCalStd* std, double f, double Z0s);
TComplex ThruReflection(const TCalStd* std, double f, double Z0s);
