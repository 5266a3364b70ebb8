/*
 * Edits the calibration kits from the keys: picks the active kit, selects, adds and deletes its
 * standards, and changes the values of the selected one. The kit and the standard are looked up
 * again on each call, through ActiveKit and SelectedStd, so an edit goes to whatever is selected
 * at that moment. The order of steps therefore matters: the kit comes first, then the standard,
 * and only then its values. Without a store, a kit or a selected standard, reads give 0 and writes
 * are dropped. RegisterCalKitKeys binds the handlers, many of which serve a whole row of keys and
 * tell them apart by key or by page position.
 */
#include "ui/model/keys/CalKitKeys.h"

#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "calibration/CalStd.h"
#include "core/Types.h"
#include "ui/model/keys/ChannelTraceKeys.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

namespace {

// The system impedance key switches between this value and the next one.
constexpr double DefaultZ0 = 50.0;
constexpr double AlternativeZ0 = 75.0;

// The active kit; the store's command error 222 for an active index outside 0..10.
TCalKit* ActiveKit() {
  // The store itself may be absent, so callers have to test the result for null.
  TCalKitsDM* kits = GetCalKitStore();
  return kits ? kits->GetActiveKit() : nullptr;
}

// The active kit's selected standard; null while the selection lies outside the kit.
TCalStd* SelectedStd() {
  // The kit is only read here, but the standard handed back can be changed, which WriteStd relies
  // on.
  const TCalKit* kit = ActiveKit();
  return kit ? kit->GetStd(kit->SelectedStd) : nullptr;
}

// Gives 0 when no standard is selected, which a caller cannot tell from a stored 0.
template <class Read>
double ReadStd(Read read) {
  const TCalStd* s = SelectedStd();
  return s ? read(*s) : 0.0;
}

// Does nothing when no standard is selected; the caller is not told.
template <class Write>
void WriteStd(Write write) {
  if (TCalStd* s = SelectedStd()) write(*s);
}

using TCoefficientSetter = void (TCalStd::*)(double);

// Ties a key to one coefficient of a standard. Reading goes straight to the field, writing goes
// through the setter, and Scale is the stored size of one unit on the key: stored = shown x Scale.
struct TCoefficient {
  KeyId Key;
  double TCalStd::*Field;
  TCoefficientSetter Setter;
  double Scale;
};

// An entry of 50 on btStdC0 is stored as 50 x 1e-15 = 5e-14. A row here is enough for a key to be
// bound, read, written and counted among the keys of the selected standard, since all of that code
// goes through this table.
constexpr TCoefficient Coefficients[] = {
    {KeyId::btStdC0, &TCalStd::C0, &TCalStd::SetC0, 1e-15}, {KeyId::btStdC1, &TCalStd::C1, &TCalStd::SetC1, 1e-27},
    {KeyId::btStdC2, &TCalStd::C2, &TCalStd::SetC2, 1e-36}, {KeyId::btStdC3, &TCalStd::C3, &TCalStd::SetC3, 1e-45},
    {KeyId::btStdL0, &TCalStd::L0, &TCalStd::SetL0, 1e-12}, {KeyId::btStdL1, &TCalStd::L1, &TCalStd::SetL1, 1e-24},
    {KeyId::btStdL2, &TCalStd::L2, &TCalStd::SetL2, 1e-33}, {KeyId::btStdL3, &TCalStd::L3, &TCalStd::SetL3, 1e-42},
};

// Null means that the key is not a coefficient key; ActsOnSelectedStandard uses this as its test.
const TCoefficient* CoefficientOf(KeyId key) {
  for (const TCoefficient& c : Coefficients) {
    if (c.Key == key) return &c;
  }
  return nullptr;
}

}  // namespace

// The rate and its direction play no part: 50 gives 75, and any other value, 75 or 60 alike, gives
// 50.
double SystemZ0Step(double value, int) { return SameValue(value, DefaultZ0) ? AlternativeZ0 : DefaultZ0; }

// Coefficient keys are found through the table; another key that edits a field of the standard has
// to be added to the cases by hand.
bool ActsOnSelectedStandard(KeyId key) {
  switch (key) {
    case KeyId::btSdtNo:
    case KeyId::btOffsetDelay:
    case KeyId::btOffsetZ0:
    case KeyId::btOffsetLoss:
    case KeyId::btArbImpedance:
    case KeyId::btStdLabel:
      return true;
    default:
      return CoefficientOf(key) != nullptr;
  }
}

// A standard belongs to the active kit, so each key that needs a standard needs the kit too.
bool ActsOnActiveKit(KeyId key) { return key == KeyId::btKitLabel || ActsOnSelectedStandard(key); }

// 0 stands for a key without a coefficient, so test the result before dividing by it.
double CoefficientScale(KeyId key) {
  const TCoefficient* c = CoefficientOf(key);
  return c ? c->Scale : 0.0;
}

// --- "Calibration" ----------------------------------------------------------------------------

void btRestoreKitClick(KeyContext&, KeyId) {
  if (TCalKitsDM* kits = GetCalKitStore()) kits->RestoreActiveKit();
}

double btSystemZ0GetValue(KeyContext&, KeyId) { return GetSystemZ0(); }

void btSystemZ0SetValue(KeyContext&, KeyId, double value) {
  if (TCalKitsDM* kits = GetCalKitStore()) kits->SetSystemZ0(value);
}

void btSystemZ0Increment(KeyContext&, KeyId, double& value, int rate) { value = SystemZ0Step(value, rate); }

// --- "Cal Kit" and "Edit Cal Kit" -------------------------------------------------------------

void btCalKit1Click(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbCalKits, key);
  TCalKitsDM* kits = GetCalKitStore();
  if (position < 0 || !kits) return;
  kits->SetActiveKitIndex(position);
  context.Return(PageId::bbCalKits);
}

void btAddStdClick(KeyContext&, KeyId) {
  // A kit file holds at most this many standards: one more would not be read back.
  TCalKit* kit = ActiveKit();
  if (kit && kit->GetStdCount() < TCalKit::MaxFileStds) kit->AddStd();
}

// The keys of the standards need not start at the top of the page, so the position of btCalStd1 is
// taken off: if that is 2, the key at position 4 selects standard 2, counted from 0. Keys ahead of
// btCalStd1 are ignored.
void btCalStd1Click(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbEditKit, key);
  const int first = context.PositionOf(KeyId::btCalStd1);
  if (position < first) return;
  if (TCalKit* kit = ActiveKit()) kit->SetSelectedStd(position - first);
}

// The standard's page opens by a click, by Enter or by the Right arrow on the standard's
// key; the arrow opens the page without the key's click, so the page selects the
// standard whose key is selected on the kit's page, whichever way it was opened.
void bbEditStdShow(KeyContext& context, PageId) {
  // Relies on the ids from btCalStd1 to btCalStd11 being consecutive. The first selected key wins;
  // if none is selected, the kit keeps its earlier selection.
  for (int k = Index(KeyId::btCalStd1); k <= Index(KeyId::btCalStd11); ++k) {
    const auto key = static_cast<KeyId>(k);
    if (context.Keys.Selected(key)) {
      btCalStd1Click(context, key);
      return;
    }
  }
}

// --- "Cal STD" --------------------------------------------------------------------------------

double btSdtNoGetValue(KeyContext&, KeyId) {
  return ReadStd([](const TCalStd& s) { return static_cast<double>(s.No); });
}

// Keys deal in doubles but the number of a standard is whole, so an entry of 3.7 becomes 3.
void btSdtNoSetValue(KeyContext&, KeyId, double value) {
  WriteStd([value](TCalStd& s) { s.SetNo(TruncatedValue(value)); });
}

void btSdtNoIncrement(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

// Serves all the coefficient keys. The stored value is divided by the scale, so 5e-14 under a
// scale of 1e-15 reads as 50.
double btStdC0GetValue(KeyContext&, KeyId key) {
  const TCoefficient* c = CoefficientOf(key);
  return c ? ReadStd([c](const TCalStd& s) { return s.*(c->Field) / c->Scale; }) : 0.0;
}

// The inverse of btStdC0GetValue. Both must use the same table row, or a value would change each
// time it was read and written back.
void btStdC0SetValue(KeyContext&, KeyId key, double value) {
  if (const TCoefficient* c = CoefficientOf(key)) WriteStd([c, value](TCalStd& s) { (s.*(c->Setter))(value * c->Scale); });
}

// The offset values and the arbitrary impedance pass between key and standard unscaled, unlike the
// coefficients.
double btOffsetDelayGetValue(KeyContext&, KeyId) {
  return ReadStd([](const TCalStd& s) { return s.OffsetDelay; });
}
void btOffsetDelaySetValue(KeyContext&, KeyId, double value) {
  WriteStd([value](TCalStd& s) { s.SetOffsetDelay(value); });
}
double btOffsetZ0GetValue(KeyContext&, KeyId) {
  return ReadStd([](const TCalStd& s) { return s.OffsetZ0; });
}
void btOffsetZ0SetValue(KeyContext&, KeyId, double value) {
  WriteStd([value](TCalStd& s) { s.SetOffsetZ0(value); });
}
double btOffsetLossGetValue(KeyContext&, KeyId) {
  return ReadStd([](const TCalStd& s) { return s.OffsetLoss; });
}
void btOffsetLossSetValue(KeyContext&, KeyId, double value) {
  WriteStd([value](TCalStd& s) { s.SetOffsetLoss(value); });
}
double btArbImpedanceGetValue(KeyContext&, KeyId) {
  return ReadStd([](const TCalStd& s) { return s.ArbImpedance; });
}
void btArbImpedanceSetValue(KeyContext&, KeyId, double value) {
  WriteStd([value](TCalStd& s) { s.SetArbImpedance(value); });
}

// The position is cast to TStdType, so the keys on bbStdType must follow the order of that
// enumeration.
void btStdOpenClick(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbStdType, key);
  if (position < 0) return;
  WriteStd([position](TCalStd& s) { s.SetStdType(static_cast<TStdType>(position)); });
  context.Return(PageId::bbStdType);
}

// The assignment is made by the kit, not by the standard. The test for a negative position has to
// come before the cast: -1 would turn into 255 as a byte.
void btStdPort1Click(KeyContext& context, KeyId key) {
  const int position = context.PositionOn(PageId::bbUsedPorts, key);
  TCalKit* kit = ActiveKit();
  if (position < 0 || !kit) return;
  kit->AssignSelectedStd(static_cast<std::uint8_t>(position));
  context.Return(PageId::bbUsedPorts);
}

// Goes to the kit's page instead of one step back as btDeleteStdNoClick does, because the standard
// that was being edited has just been deleted.
void btDeleteStdOkClick(KeyContext& context, KeyId) {
  if (TCalKit* kit = ActiveKit()) kit->DeleteSelectedStd();
  context.SetTopmost(PageId::bbEditKit);
}

void btDeleteStdNoClick(KeyContext& context, KeyId) { context.Return(PageId::bbDeleteStd); }

// --- Label pages ------------------------------------------------------------------------------

void btKitLabelSetText(KeyContext&, KeyId, const std::string& text) {
  if (TCalKit* kit = ActiveKit()) kit->SetLabel(text);
}

// Capturing the text by reference is enough, because WriteStd runs the lambda before it returns.
void btStdLabelSetText(KeyContext&, KeyId, const std::string& text) {
  WriteStd([&text](TCalStd& s) { s.SetLabel(text); });
}

// Tied to the hiding of the page, not to a key, so the keyboard closes whichever way the page is
// left. There may be no keyboard at all.
void bbEditKitLabelHide(KeyContext& context, PageId) {
  if (context.Keyboard) context.Keyboard->Close();
}

void bbEditSTDLabelHide(KeyContext& context, PageId) {
  if (context.Keyboard) context.Keyboard->Close();
}

void RegisterCalKitKeys(TKeyBindings& bindings) {
  bindings.BindClick(KeyId::btRestoreKit, btRestoreKitClick);
  bindings.BindValue(KeyId::btSystemZ0, {btSystemZ0GetValue, btSystemZ0SetValue, btSystemZ0Increment});
  // Binds the whole key range of the page, so a key added to that range needs no line here. The
  // kit, type and port loops stop before First + Count, while the loop over the standards includes
  // its last key.
  const TKeyRange kitKeys = KeysOf(PageId::bbCalKits);
  for (int k = kitKeys.First; k < kitKeys.First + kitKeys.Count; ++k) {
    bindings.BindClick(static_cast<KeyId>(k), btCalKit1Click);
  }
  bindings.BindClick(KeyId::btAddStd, btAddStdClick);
  for (int k = Index(KeyId::btCalStd1); k <= Index(KeyId::btCalStd11); ++k) {
    bindings.BindClick(static_cast<KeyId>(k), btCalStd1Click);
  }
  // Needed besides the click bindings above, because the page can be opened without a click on the
  // standard's key.
  bindings.BindShow(PageId::bbEditStd, bbEditStdShow);

  bindings.BindValue(KeyId::btSdtNo, {btSdtNoGetValue, btSdtNoSetValue, btSdtNoIncrement});
  // No step function is given for the coefficients, nor for the offsets and the impedance below.
  for (const TCoefficient& c : Coefficients) bindings.BindValue(c.Key, {btStdC0GetValue, btStdC0SetValue});
  bindings.BindValue(KeyId::btOffsetDelay, {btOffsetDelayGetValue, btOffsetDelaySetValue});
  bindings.BindValue(KeyId::btOffsetZ0, {btOffsetZ0GetValue, btOffsetZ0SetValue});
  bindings.BindValue(KeyId::btOffsetLoss, {btOffsetLossGetValue, btOffsetLossSetValue});
  bindings.BindValue(KeyId::btArbImpedance, {btArbImpedanceGetValue, btArbImpedanceSetValue});

  const TKeyRange typeKeys = KeysOf(PageId::bbStdType);
  for (int k = typeKeys.First; k < typeKeys.First + typeKeys.Count; ++k) {
    bindings.BindClick(static_cast<KeyId>(k), btStdOpenClick);
  }
  const TKeyRange portKeys = KeysOf(PageId::bbUsedPorts);
  for (int k = portKeys.First; k < portKeys.First + portKeys.Count; ++k) {
    bindings.BindClick(static_cast<KeyId>(k), btStdPort1Click);
  }
  bindings.BindClick(KeyId::btDeleteStdOk, btDeleteStdOkClick);
  bindings.BindClick(KeyId::btDeleteStdNo, btDeleteStdNoClick);

  // One handler serves the keyboard keys of both label pages, while the text itself goes to a
  // separate setter for the kit and for the standard.
  bindings.BindClick(KeyId::btEditKitLabelOSK, btEditSTDLabelOSKClick);
  bindings.BindClick(KeyId::btEditSTDLabelOSK, btEditSTDLabelOSKClick);
  bindings.BindText(KeyId::btKitLabel, btKitLabelSetText);
  bindings.BindText(KeyId::btStdLabel, btStdLabelSetText);
  bindings.BindHide(PageId::bbEditKitLabel, bbEditKitLabelHide);
  bindings.BindHide(PageId::bbEditSTDLabel, bbEditSTDLabelHide);
}
