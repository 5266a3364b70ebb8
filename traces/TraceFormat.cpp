#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/ComplexMath.h"
#include "core/DbAngle.h"
#include "core/Lanes.h"
#include "core/Lang.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Trace.h"

namespace {

// An angle difference brought into -pi..pi by one turn at most.
double WrapOnce(double d) {
  if (d > std::numbers::pi) return d - 2 * std::numbers::pi;
  if (d < -std::numbers::pi) return d + 2 * std::numbers::pi;
  return d;
}

// The first of 2, 5 and 10 times the decade of x that is not below x.
double NiceValue(double x) {
  const double decade = std::pow(10.0, std::floor(std::log10(x)));
  const double f = x / decade;
  if (f > 5) return decade * 10;
  if (f > 2) return decade * 5;
  return decade * 2;
}

}  // namespace

const TFormat& TTrace::GetFormat(TFormatType format) const {
  return *static_cast<const TFormat*>(Child(static_cast<int>(format)));
}

// --- One point --------------------------------------------------------------------------

void TTrace::FormatPoint(int i, const TComplexes& source, TComplexes& into) {
  const std::size_t k = static_cast<std::size_t>(i);
  const TComplex& v = source[k];
  double value;
  switch (FormatType) {
    case TFormatType::LogMag:
      if (v.IsZero()) {
        value = -200;
      } else if (Parameter == MeasParam::PowerSensor) {
        // W to dBm, unless the reading was divided or multiplied into a ratio.
        const bool ratio = DataMath == TDataMath::Div || DataMath == TDataMath::Mult;
        value = ratio ? DbOfPower(v.Abs()) : DbmOfWatts(v.Abs());
      } else {
        value = DbOf(v);
      }
      break;
    case TFormatType::SWR: {
      const double rho = v.Abs();
      value = rho < 1 ? (1 + rho) / (1 - rho) : (1 + rho) / (rho - 1);
      break;
    }
    case TFormatType::Phase: value = v.IsZero() ? 0 : Degrees(v); break;
    case TFormatType::ExPhase:
      if (i == 0) {
        value = v.IsZero() ? 0 : Degrees(v);
      } else {
        // Continues from the previous formatted point, so points go in index order.
        const TComplex& previous = source[k - 1];
        const double d = v.IsZero() || previous.IsZero() ? 0 : WrapOnce(Angle(v) - Angle(previous));
        value = into[k - 1].Re + d * RadToDeg;
      }
      break;
    case TFormatType::Delay: {
      // One point step of aperture; point 0 takes the step to point 1.
      const std::size_t a = std::max<std::size_t>(k, 1);
      value = 0;
      const TScanPoint* pa = Range->ScanPoint(static_cast<int>(a));
      const TScanPoint* pb = Range->ScanPoint(static_cast<int>(a) - 1);
      if (a < source.size() && pa && pb) {
        const double df = pa->Frequency - pb->Frequency;
        const TComplex& va = source[a];
        const TComplex& vb = source[a - 1];
        if (!IsZeroValue(df) && !va.IsZero() && !vb.IsZero())
          value = PhaseStep(vb, va) / df / (2 * std::numbers::pi);
      }
      break;
    }
    case TFormatType::LinMag:
    case TFormatType::Real:
      if (Parameter & 0x100) {
        // An absolute receiver's amplitude as power in W, unless it became a ratio.
        const bool ratio = DataMath == TDataMath::Div || DataMath == TDataMath::Mult;
        value = ratio ? v.Norm() : v.Norm() * 0.001;
      } else {
        value = FormatType == TFormatType::LinMag ? v.Abs() : v.Re;
      }
      break;
    case TFormatType::Imag: value = v.Im; break;
    default:
      // Smith and polar charts keep the complex value; readouts are made when read.
      into[k] = v;
      NoteFormatted(k);
      return;
  }
  into[k] = TComplex(value, 0.0);
  NoteFormatted(k);
}

// --- A block of points --------------------------------------------------------------------

bool TTrace::FormatsAsBlock(const std::vector<int>& points) const {
  switch (FormatType) {
    case TFormatType::LogMag: return Parameter != MeasParam::PowerSensor;
    case TFormatType::Phase: return true;
    case TFormatType::Delay: {
      // Point 0 reads point 1, which one by one is not yet processed: left to FormatPoint,
      // as is a list out of order, where the point before may come later.
      if (points.empty() || points.front() < 1) return false;
      for (std::size_t j = 1; j < points.size(); ++j)
        if (points[j] <= points[j - 1]) return false;
      return true;
    }
    default: return false;
  }
}

// Each format here is FormatPoint's own kernel, taken on packed lanes where it has a block
// form: the bits must be those FormatPoint gives, whichever way a point arrives.
void TTrace::FormatBlock(const std::vector<int>& points, std::vector<double>& values) {
  const std::size_t n = points.size();
  values.resize(n);
  const TComplexes& source = WorkData;
  switch (FormatType) {
    case TFormatType::LogMag:
      for (std::size_t j = 0; j < n; ++j) {
        const TComplex& v = source[static_cast<std::size_t>(points[j])];
        values[j] = v.IsZero() ? -200 : DbOf(v);
      }
      return;
    case TFormatType::Phase: {
      thread_local std::vector<double> re, im;
      re.resize(n);
      im.resize(n);
      for (std::size_t j = 0; j < n; ++j) {
        const TComplex& v = source[static_cast<std::size_t>(points[j])];
        re[j] = v.Re;
        im[j] = v.Im;
      }
      Atan2Block(im.data(), re.data(), values.data(), n);
      for (std::size_t j = 0; j < n; ++j) {
        const TComplex& v = source[static_cast<std::size_t>(points[j])];
        values[j] = v.IsZero() ? 0 : values[j] * RadToDeg;
      }
      return;
    }
    case TFormatType::Delay: {
      thread_local TComplexes before, at;
      before.resize(n);
      at.resize(n);
      for (std::size_t j = 0; j < n; ++j) {
        const std::size_t k = static_cast<std::size_t>(points[j]);
        before[j] = source[k - 1];
        at[j] = source[k];
      }
      PhaseStepBlock(before.data(), at.data(), values.data(), n);
      // Points in a row share their frequencies: a point's is the next one's "before".
      const TScanPoint* pa = nullptr;
      for (std::size_t j = 0; j < n; ++j) {
        const TScanPoint* pb = j > 0 && points[j] - 1 == points[j - 1] ? pa : Range->ScanPoint(points[j] - 1);
        pa = Range->ScanPoint(points[j]);
        const double df = pa && pb ? pa->Frequency - pb->Frequency : 0.0;
        if (!pa || !pb || IsZeroValue(df) || at[j].IsZero() || before[j].IsZero())
          values[j] = 0;
        else
          values[j] = values[j] / df / (2 * std::numbers::pi);
      }
      return;
    }
    default:
      for (std::size_t j = 0; j < n; ++j) values[j] = 0;
      return;
  }
}

void TTrace::SmoothWeighted(int i, TComplexes& target) {
  const std::size_t k = static_cast<std::size_t>(i);
  const int n = static_cast<int>(FormattedData.size());
  const int h = static_cast<int>(std::round(n * SmoAperture / 200));
  if (h != SmoothHalfWidth) {
    SmoothWeights.resize(static_cast<std::size_t>(2 * h + 1));
    for (int j = -h; j <= h; ++j)
      SmoothWeights[static_cast<std::size_t>(j + h)] = (1 + std::cos(j * std::numbers::pi / (h + 1))) / 2;
    SmoothHalfWidth = h;
  }
  if (SmoothRe.size() != FormattedData.size()) {
    SmoothRe.resize(FormattedData.size());
    SmoothIm.resize(FormattedData.size());
    SmoothKeep.resize(FormattedData.size());
    for (std::size_t j = 0; j < FormattedData.size(); ++j) NoteFormatted(j);
  }
  // Points outside the data, and points that are zero (not measured), are left out.
  const int from = std::max(i - h, 0);
  const int to = std::min(i + h, n - 1);
  const std::size_t first = static_cast<std::size_t>(from);
  const double* weights = SmoothWeights.data() + (from - i + h);
  const int count = to - from + 1;
  target[k] = SmoothedSumOfParts(SmoothRe.data() + first, SmoothIm.data() + first, SmoothKeep.data() + first, weights,
                                 count, FormattedData[k]);
}

TComplex SmoothedSum(const TComplex* data, const double* weights, int count, const TComplex& alone) {
  // Two interleaved sums keep the adders busy: lane 0 sums the even points, lane 1 the odd
  // ones, and a pair of points is one step of packed operations. A zero point weighs
  // nothing. (Four sums spill out of the SSE2 registers and come out slower.)
  const TLanes tolerance{TComplex::ZeroTolerance, TComplex::ZeroTolerance};
  TLanes sum{0.0, 0.0}, re{0.0, 0.0}, im{0.0, 0.0};
  int j = 0;
  for (; j + 1 < count; j += 2) {
    TLanes first, second, w;
    std::memcpy(&first, &data[j], sizeof first);
    std::memcpy(&second, &data[j + 1], sizeof second);
    std::memcpy(&w, &weights[j], sizeof w);
    const TLanes x = Lows(first, second);
    const TLanes y = Highs(first, second);
    w = ZeroWhere(BothSet(AtMost(Magnitudes(x), tolerance), AtMost(Magnitudes(y), tolerance)), w);
    sum += w;
    re += w * x;
    im += w * y;
  }
  double sum0 = sum[0], re0 = re[0], im0 = im[0];
  if (j < count) {
    const double w0 = data[j].IsZero() ? 0.0 : weights[j];
    sum0 += w0;
    re0 += w0 * data[j].Re;
    im0 += w0 * data[j].Im;
  }
  const double total = sum0 + sum[1];
  return IsZeroValue(total) ? alone : TComplex((re0 + re[1]) / total, (im0 + im[1]) / total);
}

TComplex SmoothedSumOfParts(const double* re, const double* im, const double* keep, const double* weights,
                            int count, const TComplex& alone) {
  // Two pairs of lanes: four sums that do not wait for each other.
  TLanes sum0{0.0, 0.0}, re0{0.0, 0.0}, im0{0.0, 0.0};
  TLanes sum1{0.0, 0.0}, re1{0.0, 0.0}, im1{0.0, 0.0};
  auto load = [](const double* at) {
    TLanes v;
    std::memcpy(&v, at, sizeof v);
    return v;
  };
  int j = 0;
  for (; j + 3 < count; j += 4) {
    const TLanes w0 = load(weights + j) * load(keep + j);
    const TLanes w1 = load(weights + j + 2) * load(keep + j + 2);
    sum0 += w0;
    re0 += w0 * load(re + j);
    im0 += w0 * load(im + j);
    sum1 += w1;
    re1 += w1 * load(re + j + 2);
    im1 += w1 * load(im + j + 2);
  }
  for (; j + 1 < count; j += 2) {
    const TLanes w0 = load(weights + j) * load(keep + j);
    sum0 += w0;
    re0 += w0 * load(re + j);
    im0 += w0 * load(im + j);
  }
  sum0 += sum1;
  re0 += re1;
  im0 += im1;
  double sum = sum0[0] + sum0[1], real = re0[0] + re0[1], imag = im0[0] + im0[1];
  if (j < count) {
    const double w = weights[j] * keep[j];
    sum += w;
    real += w * re[j];
    imag += w * im[j];
  }
  return IsZeroValue(sum) ? alone : TComplex(real / sum, imag / sum);
}

// --- The current format's texts --------------------------------------------------------

bool TTrace::IsPowerReading() const {
  return ((Parameter & 0x100) != 0 || Parameter == MeasParam::PowerSensor) && DataMath != TDataMath::Div &&
         DataMath != TDataMath::Mult;
}

namespace {

// What a power reading shows in Log Mag, and in Lin Mag and Real; null in other formats.
const char* PowerText(TFormatType format, const TLangText& logMag, const TLangText& linear) {
  switch (format) {
    case TFormatType::LogMag: return logMag.Pick(UsesEnglish());
    case TFormatType::LinMag:
    case TFormatType::Real: return linear.Pick(UsesEnglish());
    default: return nullptr;
  }
}

constexpr TLangText Dbm{"дБм", "dBm"};
constexpr TLangText Db{"дБ", "dB"};
constexpr TLangText Watt{"Вт", "W"};

}  // namespace

TChartKind TTrace::GetChartKind() const { return CurrentFormat().ChartKind; }
std::string TTrace::GetFormatName() const { return CurrentFormat().Name; }
bool TTrace::IsValuePrefixed() const { return CurrentFormat().ValuePrefixed; }
std::string TTrace::GetValue2UnitText() const { return CurrentFormat().Value2Unit; }
bool TTrace::IsValue2Prefixed() const { return CurrentFormat().Value2Prefixed; }

std::string TTrace::GetValueUnitText() const {
  if (IsPowerReading())
    if (const char* text = PowerText(FormatType, Dbm, Watt)) return text;
  return CurrentFormat().ValueUnit;
}

std::string TTrace::GetScaleUnitText() const {
  if (IsPowerReading())
    if (const char* text = PowerText(FormatType, {"дБ/дел", "dB/Div"}, {"Вт/дел", "W/Div"})) return text;
  return CurrentFormat().DivUnit;
}

std::string TTrace::GetScaleValueUnitText() const {
  if (IsPowerReading())
    if (const char* text = PowerText(FormatType, Db, Watt)) return text;
  return CurrentFormat().ScaleUnit;
}

std::string TTrace::GetRefValueUnitText() const {
  if (IsPowerReading())
    if (const char* text = PowerText(FormatType, Dbm, Watt)) return text;
  return CurrentFormat().ScaleUnit;
}

// --- Scale and reference ----------------------------------------------------------------

int TTrace::GetDivisions() const {
  const TTraceOwner* channel = Channel();
  return channel ? channel->GetDivisions() : 10;
}

void TTrace::SetScaleDiv(double scale) {
  if (!std::isfinite(scale)) return;
  scale = std::clamp(scale, 1e-17, 1e20);
  TFormat& format = CurrentFormat();
  if (SameValue(scale, format.ScaleDiv)) return;
  format.ScaleDiv = scale;
  NotifyChanged();
}

void TTrace::SetRefValue(double value) {
  if (!std::isfinite(value)) return;
  TFormat& format = CurrentFormat();
  if (SameValue(value, format.ReferenceValue)) return;
  format.ReferenceValue = value;
  NotifyChanged();
}

void TTrace::SetRefPosition(int position) {
  position = std::clamp(position, 0, std::max(GetDivisions(), 0));
  TFormat& format = CurrentFormat();
  if (position == format.ReferencePosition) return;
  format.ReferencePosition = position;
  NotifyChanged();
}

void TTrace::StepValue(double& value, int steps) const {
  const TFormat& format = CurrentFormat();
  double step;
  if (!format.RelativeStep) {
    step = steps * format.StepSize;
  } else {
    const double q = value != 0 ? std::pow(10.0, std::floor(std::log10(std::fabs(value)) - 1.5)) : 0.0;
    step = steps * std::max(q, format.StepSize);
  }
  // No step (zero steps, a non-finite value) leaves the value where it is.
  if (step == 0 || !std::isfinite(step)) return;
  value = std::ceil((value + step * 1e-6) / step) * step;
}

void TTrace::AutoReference() {
  const double max = GetDataMax(), min = GetDataMin();
  if (!std::isfinite(max) || !std::isfinite(min)) return;
  const double mid = (max + min) / 2;
  const TFormat& format = CurrentFormat();
  const double s = format.ScaleDiv;
  SetRefValue(s * std::floor(mid / s + 0.5) - s * (GetDivisions() / 2 - format.ReferencePosition));
}

void TTrace::AutoScale() {
  if (DisplayData.empty()) return;
  if (GetChartKind() != TChartKind::Rectangular) {
    const double magnitude = GetDataMaxMagnitude().Abs();
    if (std::isfinite(magnitude) && magnitude > 1e-20) SetScaleDiv(NiceValue(magnitude));
    return;
  }
  const double max = GetDataMax(), min = GetDataMin();
  if (!std::isfinite(max) || !std::isfinite(min)) return;
  const double span = max - min;
  if (span > 1e-20) SetScaleDiv(NiceValue(span) / GetDivisions());
  AutoReference();
}
