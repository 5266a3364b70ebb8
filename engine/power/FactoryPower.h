#pragma once
// What the raw scan range asks of the power module for every point: the source power
// setting of a port and the factory correction terms at a frequency. The range reaches the
// module through this seam so that tests can give known terms.

#include "core/AppContext.h"
#include "core/Types.h"
#include "engine/power/PowerWords.h"

class TPowerModule;

class IFactoryPower {
 public:
  virtual ~IFactoryPower() = default;
  virtual TPowerCode GetPowerCode(int port, double frequency, double dbm) const = 0;
  // Reflection tracking, directivity and source match of a port.
  virtual void GetSystemTerms(int port, double frequency, TComplex& tracking, TComplex& directivity,
                              TComplex& sourceMatch) const = 0;
  // Transmission tracking measured with the port as source.
  virtual void GetSystemTransmission(int port, double frequency, TComplex& transmission) const = 0;
  virtual double GetReceiverFactor(int port, double frequency) const = 0;
  virtual double GetReceiverTransmissionFactor(int port, double frequency) const = 0;
};

// Terms put in place of the power module's (tests); empty in the program.
inline constexpr TModuleRef<IFactoryPower> FactoryPower{};

// The power module as the range's source of power codes and factory terms.
class TPowerModuleTerms : public IFactoryPower {
 public:
  explicit TPowerModuleTerms(const TPowerModule* module = nullptr) : Module(module) {}
  void Bind(const TPowerModule* module) { Module = module; }

  TPowerCode GetPowerCode(int port, double frequency, double dbm) const override;
  void GetSystemTerms(int port, double frequency, TComplex& tracking, TComplex& directivity,
                      TComplex& sourceMatch) const override;
  void GetSystemTransmission(int port, double frequency, TComplex& transmission) const override;
  double GetReceiverFactor(int port, double frequency) const override;
  double GetReceiverTransmissionFactor(int port, double frequency) const override;

 private:
  const TPowerModule* Module;
};

// No power module at all: what the module itself gives without tables, the fixed power
// setting and identity terms.
class TNoFactoryTables : public IFactoryPower {
 public:
  TPowerCode GetPowerCode(int, double, double) const override { return NoTablePowerCode; }
  void GetSystemTerms(int, double, TComplex& tracking, TComplex& directivity, TComplex& sourceMatch) const override {
    tracking = 1.0;
    directivity = 0.0;
    sourceMatch = 0.0;
  }
  void GetSystemTransmission(int, double, TComplex& transmission) const override { transmission = 1.0; }
  double GetReceiverFactor(int, double) const override { return 1.0; }
  double GetReceiverTransmissionFactor(int, double) const override { return 1.0; }
};
