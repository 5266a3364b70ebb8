/*
 * Turns presses and number entries on the analysis keys into setter calls on the active trace, and
 * writes the state of that trace back onto the keys. RegisterAnalysisKeys ties each key to its
 * handlers: a value key gets a getter, a setter and a step function, which only changes the number
 * it is handed. Handlers ask the context for the trace on each call and keep nothing between
 * calls, so the settings live in the trace alone. RefreshAnalysisKeys goes the other way, from the
 * trace to captions, check marks and values. The low-pass frequency key differs from the rest: it
 * changes the active scan range, not the trace.
 */
#include "ui/model/keys/AnalysisKeys.h"

#include <array>

#include "core/FloatText.h"
#include "core/Lang.h"
#include "core/NumberText.h"
#include "core/Types.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Trace.h"
#include "ui/model/keys/ActiveValueKeys.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

namespace {

// The keys show 5 significant digits while the trace keeps 6.
constexpr int ShownDigits = 5;

// The limits are read from the trace at each step, so a change to them counts from the next step
// on. Without an active trace the value stays as it came. The result goes into value only; nothing
// is stored in the trace here.
void StepTimeLimit(KeyContext& context, double& value, int rate) {
  if (const TTrace* trace = context.ActiveTrace()) {
    value = TimeLimitStep(value, rate, trace->GetTimeMinLimit(), trace->GetTimeMaxLimit());
  }
}

// A span is a distance between two times, not a time itself, so it has a step rule of its own,
// though it is given the same two limits as StepTimeLimit.
void StepTimeSpan(KeyContext& context, double& value, int rate) {
  if (const TTrace* trace = context.ActiveTrace()) {
    value = TimeSpanStep(value, rate, trace->GetTimeMinLimit(), trace->GetTimeMaxLimit());
  }
}

// Kept in the order of the keys on bbWindow: btWindowMaxClick picks an entry by key position, and
// RefreshAnalysisKeys ties entries 0, 1 and 2 to the maximum, normal and minimum keys. A new order
// here has to be matched in both places.
constexpr std::array<double, 3> WindowBetas{13, 6, 0};
// Kept in the order of the keys on bbGatingShape. The page runs from the maximum shape down to the
// minimum, against the order of the shape numbers, so a key position has to go through this table
// and cannot be cast to TGatingShape.
constexpr std::array<TGatingShape, 4> ShapesInPageOrder{TGatingShape::Max, TGatingShape::Wide, TGatingShape::Norm,
                                                       TGatingShape::Min};
// Upper bound for stepping beta, equal to the first entry of WindowBetas, the beta of the maximum
// window.
constexpr double MaxKaiserBeta = 13;
// Positions 0 to 7 are accepted. The number has to agree with the eight keys bound to
// btZReflectionClick at the end of RegisterAnalysisKeys.
constexpr int ConvFunctionCount = 8;

}  // namespace

// --- "Time Domain" ------------------------------------------------------------------------------

void btTransformOnClick(KeyContext& context, KeyId) {
  // The new state is the opposite of the flag in the trace, not of what the key shows at that
  // moment.
  WriteTrace(context, [](TTrace& t) { t.SetTransform(!t.Transform); });
}

// A stored start of 1.23456 ns is handed out as 1.2346 ns, so writing this number back would
// change the sixth digit in the trace.
double btTransformStartGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return RoundToDigits(ShownDigits, t.TransformStart); });
}
// The number is passed on as it arrives: it is neither rounded nor compared with the time limits
// here.
void btTransformStartSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetTransformStart(value); });
}
void btTransformStartIncrement(KeyContext& context, KeyId, double& value, int rate) {
  StepTimeLimit(context, value, rate);
}

double btTransformStopGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return RoundToDigits(ShownDigits, t.TransformStop); });
}
void btTransformStopSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetTransformStop(value); });
}

// Center and span are asked from methods of the trace, while start and stop are read as fields;
// the rounding is the same for all four.
double btTransformCenterGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return RoundToDigits(ShownDigits, t.GetTransformCenter()); });
}
void btTransformCenterSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetTransformCenter(value); });
}

double btTransformSpanGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return RoundToDigits(ShownDigits, t.GetTransformSpan()); });
}
void btTransformSpanSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetTransformSpan(value); });
}
void btTransformSpanIncrement(KeyContext& context, KeyId, double& value, int rate) {
  StepTimeSpan(context, value, rate);
}

// Serves all three type keys. The key position is cast straight to TTransformType, so the page and
// the enumeration must keep the same order, with LowPassImpulse last. A key that has no valid
// position changes nothing.
void btTransBandPassClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbTransformType, key);
  if (position < 0 || position > static_cast<int>(TTransformType::LowPassImpulse)) return;
  WriteTrace(context, [position](TTrace& t) { t.SetTransformType(static_cast<TTransformType>(position)); });
}

// A window key is a shortcut to a beta: position 1 writes 6 through the same setter that
// btKaiserBeta uses. There is no separate window setting to keep in step.
void btWindowMaxClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbWindow, key);
  if (position < 0 || position >= static_cast<int>(WindowBetas.size())) return;
  const double beta = WindowBetas[static_cast<std::size_t>(position)];
  WriteTrace(context, [beta](TTrace& t) { t.SetTransformKiser(beta); });
}

// Unlike the times above, the width is handed out without rounding.
double btTransformWidthGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return t.GetTransformWidth(); });
}
void btTransformWidthSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetTransformWidth(value); });
}
// Both bounds are asked from the trace at each step instead of being constants; without an active
// trace the value is left alone.
void btTransformWidthIncrement(KeyContext& context, KeyId, double& value, int rate) {
  if (const TTrace* trace = context.ActiveTrace()) {
    value = ClampedKindStep(value, rate, 4, trace->GetMinTransformWidth(), trace->GetMaxTransformWidth());
  }
}

double btKaiserBetaGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return t.TransformKiser; });
}
void btKaiserBetaSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetTransformKiser(value); });
}
// Needs no trace, because the range of beta, 0 to 13, is fixed.
void btKaiserBetaIncrement(KeyContext&, KeyId, double& value, int rate) {
  value = ClampedRateStep(value, rate, 0, MaxKaiserBeta);
}

// With 200 points, a minimum of 100 kHz and a stop of 1 GHz, the stop is above 200 x 100 kHz = 20
// MHz, so the start becomes 5 MHz and the stop stays at 200 x 5 MHz = 1 GHz. With a stop of 10 MHz
// the start would fall to 50 kHz, below the minimum, so it is kept instead: a start of 300 kHz
// then moves the stop to 60 MHz.
void SetLowPassFrequencies(TStimulusRange& range, double minFrequency) {
  const double points = range.GetPointCount();
  if (range.FrequencyStop >= points * minFrequency) range.SetStartFrequency(range.FrequencyStop / points);
  // This must come after the start is set. The start is read back from the range, so the stop is a
  // multiple of the start the range really holds.
  range.SetStopFrequency(points * range.FrequencyStart);
}

// Without a device the minimum counts as 0, so a stop of 0 or more passes the test and the start
// is always derived from it.
void btFreqLowPassClick(KeyContext& context, KeyId) {
  if (TScanRange* range = context.ActiveScanRange()) SetLowPassFrequencies(*range, Device ? Device->MinFrequency : 0.0);
}

// --- "Gating" -----------------------------------------------------------------------------------

void btGatingOnClick(KeyContext& context, KeyId) {
  WriteTrace(context, [](TTrace& t) { t.SetGating(!t.Gating); });
}

double btGatingStartGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return RoundToDigits(ShownDigits, t.GatingStart); });
}
void btGatingStartSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetGatingStart(value); });
}
// The gate times are stepped within the same time limits of the trace as the transform times.
void btGatingStartIncrement(KeyContext& context, KeyId, double& value, int rate) {
  StepTimeLimit(context, value, rate);
}

double btGatingStopGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return RoundToDigits(ShownDigits, t.GatingStop); });
}
void btGatingStopSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetGatingStop(value); });
}

double btGatingCenterGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return RoundToDigits(ShownDigits, t.GetGatingCenter()); });
}
void btGatingCenterSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetGatingCenter(value); });
}

double btGatingSpanGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return RoundToDigits(ShownDigits, t.GetGatingSpan()); });
}
void btGatingSpanSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetGatingSpan(value); });
}
void btGatingSpanIncrement(KeyContext& context, KeyId, double& value, int rate) { StepTimeSpan(context, value, rate); }

// One key switches between the two types; anything other than BandPass goes back to BandPass.
void btGatingTypeClick(KeyContext& context, KeyId) {
  WriteTrace(context, [](TTrace& t) {
    t.SetGatingType(t.GatingType == TGatingType::BandPass ? TGatingType::Notch : TGatingType::BandPass);
  });
}

// Position 0 picks Max and position 3 picks Min; a position outside the table is refused before it
// is used as an index.
void btShapeMaxClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbGatingShape, key);
  if (position < 0 || position >= static_cast<int>(ShapesInPageOrder.size())) return;
  const TGatingShape shape = ShapesInPageOrder[static_cast<std::size_t>(position)];
  WriteTrace(context, [shape](TTrace& t) { t.SetGatingShape(shape); });
}

// --- "Conversion" -------------------------------------------------------------------------------

void btConversionOnClick(KeyContext& context, KeyId) {
  WriteTrace(context, [](TTrace& t) { t.SetConversion(!t.Conversion); });
}

// The position is cast to TConvFunction, so the keys on bbConvFunction must follow the order of
// that enumeration. A key outside the eight positions leaves both the trace and the page as they
// are.
void btZReflectionClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbConvFunction, key);
  if (position < 0 || position >= ConvFunctionCount) return;
  WriteTrace(context, [position](TTrace& t) { t.SetConvFunction(static_cast<TConvFunction>(position)); });
  context.SetTopmost(PageId::bbConversion);
}

// --- What the keys show ---------------------------------------------------------------------

// The time-domain transform, the gating and the conversion of the active trace.
void RefreshAnalysisKeys(const TKeyWriter& w, const TActiveObjects& a) {
  using namespace keytext;
  const TTrace& t = a.T;
  const double beta = t.TransformKiser;
  w.Sub(KeyId::btKaiserBeta, FormatGeneral(beta, 15));
  // One width goes by two names: the step type calls it a rise time, and both impulse types,
  // band-pass and low-pass, call it an impulse width.
  w.Keys.SetCaption(KeyId::btTransformWidth, t.TransformType == TTransformType::LowPassStep
                                                 ? LangText("Step Rise", "Длит. фронта")
                                                 : LangText("Impulse Width", "Длит. импульса"));
  w.Eng(KeyId::btTransformWidth, t.GetTransformWidth(), Seconds());
  // The marks follow beta itself, not the last key pressed: a beta of 6 entered as a number marks
  // the normal window, and a beta of 8 marks none of the three.
  w.Check(KeyId::btWindowMax, SameValue(beta, WindowBetas[0]));
  w.Check(KeyId::btWindowNorm, SameValue(beta, WindowBetas[1]));
  w.Check(KeyId::btWindowMin, SameValue(beta, WindowBetas[2]));
  w.Check(KeyId::btTransBandPass, t.TransformType == TTransformType::BandPassImpulse);
  w.Check(KeyId::btTransLowPassStep, t.TransformType == TTransformType::LowPassStep);
  w.Check(KeyId::btTransLowPassImp, t.TransformType == TTransformType::LowPassImpulse);
  // Rounds to the same number of digits as the getters, so a key shows the number that its editing
  // starts from.
  const auto time = [&w](KeyId key, double seconds) { w.Eng(key, RoundSignificant(seconds, ShownDigits), Seconds()); };
  time(KeyId::btTransformStart, t.TransformStart);
  time(KeyId::btTransformStop, t.TransformStop);
  time(KeyId::btTransformCenter, t.GetTransformCenter());
  time(KeyId::btTransformSpan, t.GetTransformSpan());
  w.OnOff(KeyId::btTransformOn, t.Transform);
  // The key one level up repeats the state of the on/off key, so that key has to be written first.
  // The gating and conversion pairs below depend on the same order.
  w.Copy(KeyId::btTransform, KeyId::btTransformOn);
  // A low-pass transform needs the harmonic grid: stop = points x start.
  w.Enable(KeyId::btFreqLowPass,
           !SameValue(a.R.GetStopFrequency(), a.R.GetPointCount() * a.R.GetStartFrequency()));

  w.OnOff(KeyId::btGatingOn, t.Gating);
  w.Copy(KeyId::btGating, KeyId::btGatingOn);
  time(KeyId::btGatingStart, t.GatingStart);
  time(KeyId::btGatingStop, t.GatingStop);
  time(KeyId::btGatingCenter, t.GetGatingCenter());
  time(KeyId::btGatingSpan, t.GetGatingSpan());
  // Any type other than Notch reads as band-pass.
  w.Sub(KeyId::btGatingType,
        t.GatingType == TGatingType::Notch ? LangText("Notch", "Режектор") : LangText("Bandpass", "Полоса"));
  // These marks compare the shape by name, so unlike the click handler they do not depend on the
  // order of the page.
  w.Check(KeyId::btShapeMax, t.GatingShape == TGatingShape::Max);
  w.Check(KeyId::btShapeWide, t.GatingShape == TGatingShape::Wide);
  w.Check(KeyId::btShapeNormal, t.GatingShape == TGatingShape::Norm);
  w.Check(KeyId::btShapeMin, t.GatingShape == TGatingShape::Min);

  // The reverse of the cast in btZReflectionClick: the number of the function is used as the key
  // position on the page.
  w.Keys.CheckAtIndex(PageId::bbConvFunction, static_cast<int>(a.T.ConvFunction));
  w.OnOff(KeyId::btConversionOn, a.T.Conversion);
  w.Copy(KeyId::btConversion, KeyId::btConversionOn);
}

// --- Registration -------------------------------------------------------------------------------

void RegisterAnalysisKeys(TKeyBindings& bindings) {
  bindings.BindClick(KeyId::btTransformOn, btTransformOnClick);
  bindings.BindValue(KeyId::btTransformStart,
                     {btTransformStartGetValue, btTransformStartSetValue, btTransformStartIncrement});
  // Stop and center borrow the step function of the start. It ignores which key called it and
  // works only on the value passed in, so one function fits all three.
  bindings.BindValue(KeyId::btTransformStop,
                     {btTransformStopGetValue, btTransformStopSetValue, btTransformStartIncrement});
  bindings.BindValue(KeyId::btTransformCenter,
                     {btTransformCenterGetValue, btTransformCenterSetValue, btTransformStartIncrement});
  bindings.BindValue(KeyId::btTransformSpan,
                     {btTransformSpanGetValue, btTransformSpanSetValue, btTransformSpanIncrement});
  // The shared handler tells these keys apart by their position on bbTransformType, so binding a
  // further key here is not enough: it also needs a place on that page.
  for (KeyId key : {KeyId::btTransBandPass, KeyId::btTransLowPassStep, KeyId::btTransLowPassImp}) {
    bindings.BindClick(key, btTransBandPassClick);
  }
  for (KeyId key : {KeyId::btWindowMax, KeyId::btWindowNorm, KeyId::btWindowMin}) {
    bindings.BindClick(key, btWindowMaxClick);
  }
  bindings.BindValue(KeyId::btTransformWidth,
                     {btTransformWidthGetValue, btTransformWidthSetValue, btTransformWidthIncrement});
  bindings.BindValue(KeyId::btKaiserBeta,
                     {btKaiserBetaGetValue, btKaiserBetaSetValue, btKaiserBetaIncrement, false});
  bindings.BindClick(KeyId::btFreqLowPass, btFreqLowPassClick);

  bindings.BindClick(KeyId::btGatingOn, btGatingOnClick);
  bindings.BindValue(KeyId::btGatingStart, {btGatingStartGetValue, btGatingStartSetValue, btGatingStartIncrement});
  bindings.BindValue(KeyId::btGatingStop, {btGatingStopGetValue, btGatingStopSetValue, btGatingStartIncrement});
  // The gate center reuses the step of the gate start, as the transform keys do; only the span
  // needs a step of its own.
  bindings.BindValue(KeyId::btGatingCenter,
                     {btGatingCenterGetValue, btGatingCenterSetValue, btGatingStartIncrement});
  bindings.BindValue(KeyId::btGatingSpan, {btGatingSpanGetValue, btGatingSpanSetValue, btGatingSpanIncrement});
  bindings.BindClick(KeyId::btGatingType, btGatingTypeClick);
  for (KeyId key : {KeyId::btShapeMax, KeyId::btShapeWide, KeyId::btShapeNormal, KeyId::btShapeMin}) {
    bindings.BindClick(key, btShapeMaxClick);
  }

  bindings.BindClick(KeyId::btConversionOn, btConversionOnClick);
  // Adding a key here also calls for a larger ConvFunctionCount and a matching TConvFunction
  // value, or its click is ignored.
  for (KeyId key : {KeyId::btZReflection, KeyId::btZTransmission, KeyId::btYReflection, KeyId::btYTransmission,
                    KeyId::btSInverse, KeyId::btZTransShunt, KeyId::btYTransShunt, KeyId::btConjugation}) {
    bindings.BindClick(key, btZReflectionClick);
  }
}
