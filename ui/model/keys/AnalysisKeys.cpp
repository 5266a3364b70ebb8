#include "ui/model/keys/AnalysisKeys.h"

#include <array>

#include "core/NumberText.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Trace.h"
#include "ui/model/keys/ActiveValueKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

namespace {

// The keys show 5 significant digits while the trace keeps 6.
constexpr int ShownDigits = 5;

void StepTimeLimit(KeyContext& context, double& value, int rate) {
  if (const TTrace* trace = context.ActiveTrace()) {
    value = TimeLimitStep(value, rate, trace->GetTimeMinLimit(), trace->GetTimeMaxLimit());
  }
}

void StepTimeSpan(KeyContext& context, double& value, int rate) {
  if (const TTrace* trace = context.ActiveTrace()) {
    value = TimeSpanStep(value, rate, trace->GetTimeMinLimit(), trace->GetTimeMaxLimit());
  }
}

constexpr std::array<double, 3> WindowBetas{13, 6, 0};
constexpr std::array<TGatingShape, 4> ShapesInPageOrder{TGatingShape::Max, TGatingShape::Wide, TGatingShape::Norm,
                                                       TGatingShape::Min};
constexpr double MaxKaiserBeta = 13;
constexpr int ConvFunctionCount = 8;

}  // namespace

// --- "Time Domain" ------------------------------------------------------------------------------

void btTransformOnClick(KeyContext& context, KeyId) {
  WriteTrace(context, [](TTrace& t) { t.SetTransform(!t.Transform); });
}

double btTransformStartGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return RoundToDigits(ShownDigits, t.TransformStart); });
}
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

void btTransBandPassClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbTransformType, key);
  if (position < 0 || position > static_cast<int>(TTransformType::LowPassImpulse)) return;
  WriteTrace(context, [position](TTrace& t) { t.SetTransformType(static_cast<TTransformType>(position)); });
}

void btWindowMaxClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbWindow, key);
  if (position < 0 || position >= static_cast<int>(WindowBetas.size())) return;
  const double beta = WindowBetas[static_cast<std::size_t>(position)];
  WriteTrace(context, [beta](TTrace& t) { t.SetTransformKiser(beta); });
}

double btTransformWidthGetValue(KeyContext& context, KeyId) {
  return ReadTrace(context, [](const TTrace& t) { return t.GetTransformWidth(); });
}
void btTransformWidthSetValue(KeyContext& context, KeyId, double value) {
  WriteTrace(context, [value](TTrace& t) { t.SetTransformWidth(value); });
}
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
void btKaiserBetaIncrement(KeyContext&, KeyId, double& value, int rate) {
  value = ClampedRateStep(value, rate, 0, MaxKaiserBeta);
}

void SetLowPassFrequencies(TStimulusRange& range, double minFrequency) {
  const double points = range.GetPointCount();
  if (range.FrequencyStop >= points * minFrequency) range.SetStartFrequency(range.FrequencyStop / points);
  range.SetStopFrequency(points * range.FrequencyStart);
}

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

void btGatingTypeClick(KeyContext& context, KeyId) {
  WriteTrace(context, [](TTrace& t) {
    t.SetGatingType(t.GatingType == TGatingType::BandPass ? TGatingType::Notch : TGatingType::BandPass);
  });
}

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

void btZReflectionClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbConvFunction, key);
  if (position < 0 || position >= ConvFunctionCount) return;
  WriteTrace(context, [position](TTrace& t) { t.SetConvFunction(static_cast<TConvFunction>(position)); });
  context.SetTopmost(PageId::bbConversion);
}

// --- Registration -------------------------------------------------------------------------------

void RegisterAnalysisKeys(TKeyBindings& bindings) {
  bindings.BindClick(KeyId::btTransformOn, btTransformOnClick);
  bindings.BindValue(KeyId::btTransformStart,
                     {btTransformStartGetValue, btTransformStartSetValue, btTransformStartIncrement});
  bindings.BindValue(KeyId::btTransformStop,
                     {btTransformStopGetValue, btTransformStopSetValue, btTransformStartIncrement});
  bindings.BindValue(KeyId::btTransformCenter,
                     {btTransformCenterGetValue, btTransformCenterSetValue, btTransformStartIncrement});
  bindings.BindValue(KeyId::btTransformSpan,
                     {btTransformSpanGetValue, btTransformSpanSetValue, btTransformSpanIncrement});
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
  bindings.BindValue(KeyId::btGatingCenter,
                     {btGatingCenterGetValue, btGatingCenterSetValue, btGatingStartIncrement});
  bindings.BindValue(KeyId::btGatingSpan, {btGatingSpanGetValue, btGatingSpanSetValue, btGatingSpanIncrement});
  bindings.BindClick(KeyId::btGatingType, btGatingTypeClick);
  for (KeyId key : {KeyId::btShapeMax, KeyId::btShapeWide, KeyId::btShapeNormal, KeyId::btShapeMin}) {
    bindings.BindClick(key, btShapeMaxClick);
  }

  bindings.BindClick(KeyId::btConversionOn, btConversionOnClick);
  for (KeyId key : {KeyId::btZReflection, KeyId::btZTransmission, KeyId::btYReflection, KeyId::btYTransmission,
                    KeyId::btSInverse, KeyId::btZTransShunt, KeyId::btYTransShunt, KeyId::btConjugation}) {
    bindings.BindClick(key, btZReflectionClick);
  }
}
