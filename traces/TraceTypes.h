#pragma once
// The enumerations a trace stores as bytes: data math, conversion, what is shown, the 16
// display formats and their chart kinds, and the time-domain transform and gate settings.
// Values arrive from files and remote commands as their low byte, so every setter decides
// itself what it does with a code outside its list.

#include <cstdint>

enum class TDataMath : std::uint8_t { Div = 0, Mult = 1, Subt = 2, Add = 3, Norm = 4 };

enum class TConvFunction : std::uint8_t {
  ZRef = 0,  // reflection impedance
  ZTr = 1,   // series impedance from transmission
  YRef = 2,  // reflection admittance
  YTr = 3,   // series admittance from transmission
  Inv = 4,   // inverse
  ZTSh = 5,  // shunt impedance from transmission
  YTSh = 6,  // shunt admittance from transmission
  Conj = 7,  // complex conjugate
};

enum class TTraceDisplay : std::uint8_t { Data = 0, Memory = 1, DataAndMemory = 2, None = 3 };

// The row of the format table and the index of the trace's format child.
enum class TFormatType : std::uint8_t {
  LogMag = 0,
  SWR = 1,
  Phase = 2,
  ExPhase = 3,
  Delay = 4,
  LinMag = 5,
  Real = 6,
  Imag = 7,
  SmithLog = 8,
  SmithLin = 9,
  SmithReIm = 10,
  SmithRX = 11,
  SmithGB = 12,
  PolarLog = 13,
  PolarLin = 14,
  PolarReIm = 15,
};
inline constexpr int FormatCount = 16;

enum class TChartKind : std::uint8_t { Rectangular = 0, Smith = 1, Polar = 2 };

enum class TTransformType : std::uint8_t { BandPassImpulse = 0, LowPassStep = 1, LowPassImpulse = 2 };
enum class TGatingType : std::uint8_t { BandPass = 0, Notch = 1 };
enum class TGatingShape : std::uint8_t { Min = 0, Norm = 1, Wide = 2, Max = 3 };

// The X axis of a trace: the range's sweep type (0 to 3), or time while the transform is on.
namespace AxisKind {
inline constexpr std::uint8_t Linear = 0;
inline constexpr std::uint8_t Log = 1;
inline constexpr std::uint8_t Segment = 2;
inline constexpr std::uint8_t Power = 3;
inline constexpr std::uint8_t Time = 4;
}  // namespace AxisKind

// A screen area the graph panel writes and hit-tests; the model only stores it.
struct TScreenRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};
