#pragma once
// The error terms by name. A calibration path is numbered 2 x source port + receiving
// port: 0 and 3 are the reflection paths of ports 1 and 2, 1 and 2 the transmission paths
// forward and reverse. Each path stores three terms as Term1..Term3 (the order of the state
// files and settings texts); the accessors say which term is which, so the correction and
// the solve read names instead of numbers. They compile to the field itself.

#include "core/Types.h"

// The path of an S-parameter measured from `sourcePort` at `receivingPort`.
constexpr int CalPath(int sourcePort, int receivingPort) { return 2 * sourcePort + receivingPort; }
// The port that sources a path.
constexpr int SourcePortOfPath(int path) { return path / 2; }
constexpr int ReflectionPath(int port) { return CalPath(port ? 1 : 0, port ? 1 : 0); }
constexpr int TransmissionPath(int sourcePort) { return CalPath(sourcePort ? 1 : 0, sourcePort ? 0 : 1); }

// Named access to the Term1..Term3 fields of `T`, which derives from this: a reflection
// path holds ER, ED, ES, a transmission path ET, EX, EL.
template <class T>
class TNamedErrorTerms {
 public:
  TComplex& ReflectionTracking() { return Self().Term1; }
  TComplex& Directivity() { return Self().Term2; }
  TComplex& SourceMatch() { return Self().Term3; }
  TComplex& TransmissionTracking() { return Self().Term1; }
  TComplex& Isolation() { return Self().Term2; }
  TComplex& LoadMatch() { return Self().Term3; }

  const TComplex& ReflectionTracking() const { return Self().Term1; }
  const TComplex& Directivity() const { return Self().Term2; }
  const TComplex& SourceMatch() const { return Self().Term3; }
  const TComplex& TransmissionTracking() const { return Self().Term1; }
  const TComplex& Isolation() const { return Self().Term2; }
  const TComplex& LoadMatch() const { return Self().Term3; }

 private:
  T& Self() { return static_cast<T&>(*this); }
  const T& Self() const { return static_cast<const T&>(*this); }
};
