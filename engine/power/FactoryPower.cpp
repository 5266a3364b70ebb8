/*
 * Forwards the scan range's requests for power settings and factory correction terms, arguments
 * unchanged, to a TPowerModule held by plain pointer.
 */
#include "engine/power/FactoryPower.h"

#include "engine/power/PowerModule.h"

// Module must have been set through the constructor or Bind before the first call, and must
// outlive the calls, since this adapter does not own it.
TPowerCode TPowerModuleTerms::GetPowerCode(int port, double frequency, double dbm) const {
  return Module->GetPowerCode(port, frequency, dbm);
}

void TPowerModuleTerms::GetSystemTerms(int port, double frequency, TComplex& tracking, TComplex& directivity,
                                       TComplex& sourceMatch) const {
  Module->GetSystemTerms(port, frequency, tracking, directivity, sourceMatch);
}

void TPowerModuleTerms::GetSystemTransmission(int port, double frequency, TComplex& transmission) const {
  Module->GetSystemTransmission(port, frequency, transmission);
}

double TPowerModuleTerms::GetReceiverFactor(int port, double frequency) const {
  return Module->GetReceiverFactor(port, frequency);
}

double TPowerModuleTerms::GetReceiverTransmissionFactor(int port, double frequency) const {
  return Module->GetReceiverTransmissionFactor(port, frequency);
}
