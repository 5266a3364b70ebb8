// The keys of the calibration kits and of the standards the procedures measure: the kit
// choice, the kit editor's standards and the selected standard's values, and which
// procedure keys may measure with the active kit and the instrument connected now.

#include <array>

#include "calibration/CalData.h"
#include "calibration/CalKit.h"
#include "calibration/CalKitsDM.h"
#include "core/Lang.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "engine/sweep/Scanner.h"
#include "traces/Channel.h"
#include "ui/model/Main.h"
#include "ui/model/softkeys/KeyWriter.h"

namespace {

using namespace keytext;

// The index is checked before the store is asked for its kit. Null covers both a missing store and
// an index outside the kits, and callers treat either as having no kit.
TCalKit* ActiveKit() {
  const TCalKitsDM* kits = GetCalKitStore();
  if (!kits || kits->ActiveKitIndex < 0 || kits->ActiveKitIndex >= TCalKitsDM::KitCount) return nullptr;
  return kits->GetActiveKit();
}

// Counts as connected only when the scanner module exists, holds a scanner and that scanner is
// active; a missing link in the chain reads as not connected.
bool Connected() {
  const TScanner* scanner = ScannerModule ? ScannerModule->Scanner.get() : nullptr;
  return scanner && scanner->Active != 0;
}

// Writes the value keys of one standard. It must be the kit's selected standard, because the port
// choice is read from the kit's selection and not from s.
void WriteSelectedStd(const TKeyWriter& w, const TCalKit& kit, const TCalStd& s) {
  ISoftKeys& keys = w.Keys;
  w.Sub(KeyId::btStdLabel, s.Label);
  w.Sub(KeyId::btEditSTDLabel, s.Label);
  w.Sub(KeyId::btStdType, s.GetTypeName());
  w.Integer(KeyId::btSdtNo, s.No);
  const int ports = kit.GetSelectedStdPorts();
  keys.CheckAtIndex(PageId::bbUsedPorts, ports);
  const bool dataBased = s.StdType == stUndefined;
  const bool thru = s.StdType == stThru;
  // A port key is enabled while its tag is below the port setting: at a setting of 1, tag 0 passes
  // and tag 1 does not. A thru uses the pair key only, so the single-port keys below also exclude
  // it.
  w.Enable(KeyId::btStdPort12, !dataBased && keys.Tag(KeyId::btStdPort12) < ports);
  for (KeyId key : {KeyId::btStdPort1, KeyId::btStdPort2}) w.Enable(key, !thru && !dataBased && keys.Tag(key) < ports);
  // The type's enumeration value is used as the position on the page, so the two orders must
  // match.
  keys.CheckAtIndex(PageId::bbStdType, static_cast<int>(s.StdType));

  struct TCoefficient {
    KeyId Key;
    double Value;
    double Scale;
  };
  // Coefficients are stored unscaled and shown divided by their scale, so that the keys carry
  // handy numbers: a C0 of 5e-14 over 1e-15 shows 50. Whatever reads a typed value back has to
  // apply the same scale.
  const TCoefficient capacitance[4] = {{KeyId::btStdC0, s.C0, 1e-15},
                                       {KeyId::btStdC1, s.C1, 1e-27},
                                       {KeyId::btStdC2, s.C2, 1e-36},
                                       {KeyId::btStdC3, s.C3, 1e-45}};
  const TCoefficient inductance[4] = {{KeyId::btStdL0, s.L0, 1e-12},
                                      {KeyId::btStdL1, s.L1, 1e-24},
                                      {KeyId::btStdL2, s.L2, 1e-33},
                                      {KeyId::btStdL3, s.L3, 1e-42}};
  // The numbers are written for every type of standard; only the enabling depends on it.
  // Capacitance can be edited for an open, and inductance, in the next loop, for a short.
  for (const TCoefficient& c : capacitance) {
    w.General(c.Key, c.Value / c.Scale);
    w.Enable(c.Key, s.StdType == stOpen);
  }
  for (const TCoefficient& c : inductance) {
    w.General(c.Key, c.Value / c.Scale);
    w.Enable(c.Key, s.StdType == stShort);
  }
  w.Eng(KeyId::btOffsetDelay, s.OffsetDelay, Seconds());
  w.Eng(KeyId::btOffsetZ0, s.OffsetZ0, Ohm);
  w.Eng(KeyId::btOffsetLoss, s.OffsetLoss, std::string(Ohm) + "/" + Seconds());
  w.Eng(KeyId::btArbImpedance, s.ArbImpedance, Ohm);
  // The offsets apply to every type but the undefined one, while the arbitrary impedance belongs
  // to a load alone.
  w.Enable({KeyId::btOffsetDelay, KeyId::btOffsetZ0, KeyId::btOffsetLoss}, !dataBased);
  w.Enable(KeyId::btArbImpedance, s.StdType == stLoad);
}

}  // namespace

// Rewrites the kit keys from the kit store, then the procedure keys, then the standards of the
// active kit. It can be called at any time: without keys or a store, or once shutdown is done, it
// returns at once.
void TMain::SyncCalKitKeys(TObject*) {
  ISoftKeys* keys = FrameKeys();
  const TCalKitsDM* kits = GetCalKitStore();
  if (!keys || !kits || FShutdownDone) return;
  const TKeyWriter w{*keys};
  for (int i = 0; i < TCalKitsDM::KitCount; ++i) {
    const KeyId key = keys->GetButton(PageId::bbCalKits, i);
    const TCalKit* kit = kits->GetKit(i);
    // A position without a key or a kit is skipped, and the others are still written.
    if (key == NoKey || !kit) continue;
    // Numbers are shown from 1, so kit 0 reads "1. " and its label.
    keys->SetShortSubCaption(key, std::to_string(i + 1) + ". " + kit->Label);
    w.Sub(key, kit->Label);
  }
  keys->CheckAtIndex(PageId::bbCalKits, kits->ActiveKitIndex);
  const TCalKit* kit = ActiveKit();
  // Without an active kit the label is empty, which wipes the name of the previous one from the
  // keys.
  const std::string label = kit ? kit->Label : std::string();
  w.Sub(KeyId::btKitLabel, label);
  w.Sub(KeyId::btEditKitLabel, label);
  w.CopyToTitles({PageId::bbRS, PageId::bbRO, PageId::bbRT, PageId::bbF1, PageId::bbER, PageId::bbF2,
                  PageId::bbScalarMixerReflection1, PageId::bbScalarMixerReflection2,
                  PageId::bbScalarMixerTransmission},
                 KeyId::btCalKit);
  SyncCalStandardKeys();
  w.Eng(KeyId::btSystemZ0, GetSystemZ0(), Ohm);
  const int stds = kit ? kit->GetStdCount() : 0;
  w.Enable(KeyId::btRestoreKit, kit && kit->Modified);
  // Adding is offered only while the kit has a free slot, since the loop below has keys for
  // MaxFileStds standards and no more.
  w.Enable(KeyId::btAddStd, kit && stds < TCalKit::MaxFileStds);

  const int first = Index(KeyId::btCalStd1);
  for (int j = 0; j < TCalKit::MaxFileStds; ++j) {
    // The key is found by counting on from btCalStd1, so the ids of these keys must stay
    // consecutive in KeyId; an id inserted among them would send a standard to the wrong key.
    const auto key = static_cast<KeyId>(first + j);
    const TCalStd* s = kit ? kit->GetStd(j) : nullptr;
    w.Enable(key, s != nullptr);
    // A slot without a standard also loses its link and texts; otherwise a shorter kit would leave
    // the previous kit's standards on show.
    keys->SetLink(key, s ? PageId::bbEditStd : NoPage);
    keys->SetCaption(key, s ? s->GetTypeName() : std::string());
    w.Sub(key, s ? std::to_string(s->No) + ". " + s->Label : std::string());
  }
  if (kit && stds > 0) {
    // The selected index may have no standard behind it, in which case the value keys are left as
    // they are.
    if (const TCalStd* s = kit->GetStd(kit->SelectedStd)) WriteSelectedStd(w, *kit, *s);
  }
}

// Decides for each measuring key which standard it would measure and whether it may be pressed.
// The keys are listed in tables of kind, port and rule, and one lambda writes every row. It
// repeats the checks for keys and shutdown because it can also be called on its own.
void TMain::SyncCalStandardKeys() {
  ISoftKeys* keys = FrameKeys();
  if (!keys || FShutdownDone) return;
  const TKeyWriter w{*keys};
  const TCalKit* kit = ActiveKit();
  TCalData* data = ActiveCalData();
  const TScanRange* range = ActiveScanRange();
  // Ports are counted from 0 here; without calibration data all three fall back to the first port.
  const int pr = data ? PortIndex(data->PortRefl) : 0;
  const int pt = data ? PortIndex(data->PortTrans) : 0;
  const int vmc = data ? PortIndex(data->VMCPort) : 0;
  const bool connected = Connected();
  const bool twoPort = Device && Device->TwoPortCapable != 0;
  const bool vmcCorrected = range && range->IsPortReflectionCorrected(vmc == 1);

  enum TKind { Short, Open, Load, Thru };
  // Every rule asks for a connected instrument. Always adds nothing to that, TwoPort needs a
  // device capable of two ports, and Vmc needs reflection correction on the port chosen for it.
  enum TRule { Always, TwoPort, Vmc };
  struct TStdKey {
    KeyId Key;
    TKind Kind;
    int Port;
    TRule Rule;
  };
  // Shorts and opens have the same ten keys, so one builder lays out both. All the key arguments
  // have one type and the compiler will not notice two swapped, so their order must match the rows
  // below.
  const auto ports = [&](KeyId s1, KeyId s2, KeyId s3, KeyId p1, KeyId p2, KeyId m1a, KeyId m1b, KeyId m2a,
                         KeyId m2b, KeyId v, TKind kind, int reflPort3) {
    return std::array<TStdKey, 10>{{{s1, kind, pr, Always},
                                    {s2, kind, pr, Always},
                                    {s3, kind, reflPort3, Always},
                                    {p1, kind, 0, Always},
                                    {p2, kind, 1, TwoPort},
                                    {m1a, kind, 0, Always},
                                    {m1b, kind, 0, Always},
                                    {m2a, kind, 1, Always},
                                    {m2b, kind, 1, Always},
                                    {v, kind, vmc, Vmc}}};
  };
  // The last argument is the port of the third key alone, here the transmission port, while the
  // first two keys use the reflection port.
  const auto shorts = ports(KeyId::btCalShort1, KeyId::btCalShort2, KeyId::btCalShort3, KeyId::btCalShortP1,
                            KeyId::btCalShortP2, KeyId::btSMCShortP1F1, KeyId::btSMCShortP1F2, KeyId::btSMCShortP2F1,
                            KeyId::btSMCShortP2F2, KeyId::btVMCShort, Short, pt);
  const auto opens = ports(KeyId::btCalOpen1, KeyId::btCalOpen2, KeyId::btCalOpen3, KeyId::btCalOpenP1,
                           KeyId::btCalOpenP2, KeyId::btSMCOpenP1F1, KeyId::btSMCOpenP1F2, KeyId::btSMCOpenP2F1,
                           KeyId::btSMCOpenP2F2, KeyId::btVMCOpen, Open, pt);
  // Loads have a fourth numbered key, so they do not fit the builder: the first three use the
  // reflection port and the fourth the transmission port. The port in a thru row has no effect, as
  // the thru is looked up without one.
  const std::array<TStdKey, 13> loadsAndThrus{{{KeyId::btCalLoad1, Load, pr, Always},
                                               {KeyId::btCalLoad2, Load, pr, Always},
                                               {KeyId::btCalLoad3, Load, pr, Always},
                                               {KeyId::btCalLoad4, Load, pt, Always},
                                               {KeyId::btCalLoadP1, Load, 0, Always},
                                               {KeyId::btCalLoadP2, Load, 1, TwoPort},
                                               {KeyId::btSMCLoadP1F1, Load, 0, Always},
                                               {KeyId::btSMCLoadP1F2, Load, 0, Always},
                                               {KeyId::btSMCLoadP2F1, Load, 1, Always},
                                               {KeyId::btSMCLoadP2F2, Load, 1, Always},
                                               {KeyId::btVMCLoad, Load, vmc, Vmc},
                                               {KeyId::btCalThru1, Thru, 0, Always},
                                               {KeyId::btCalThru2, Thru, 0, Always}}};
  const std::array<TStdKey, 3> twoPortThrus{{{KeyId::btCalThru2D, Thru, 0, TwoPort},
                                             {KeyId::btSMCThruF1, Thru, 0, TwoPort},
                                             {KeyId::btSMCThruF2, Thru, 0, TwoPort}}};
  const auto write = [&](const TStdKey& row) {
    const TCalStd* s = nullptr;
    if (kit) {
      switch (row.Kind) {
        case Short: s = kit->GetShortStd(row.Port); break;
        case Open: s = kit->GetOpenStd(row.Port); break;
        case Load: s = kit->GetLoadStd(row.Port); break;
        case Thru: s = kit->GetThruStd(); break;
      }
    }
    // With no kit, or no such standard for the port, the key is disabled and says so, connected or
    // not. The return also keeps the label below from being read through a null pointer.
    if (!s) {
      w.Enable(row.Key, false);
      w.Sub(row.Key, LangText("Not Def", "Не опред."));
      return;
    }
    const bool allowed = row.Rule == Always ? connected : row.Rule == TwoPort ? connected && twoPort
                                                                              : connected && vmcCorrected;
    w.Enable(row.Key, allowed);
    // The label is written even when the key is disabled, so with a one-port device a TwoPort key
    // still names its standard.
    w.Sub(row.Key, s->Label);
  };
  for (const TStdKey& row : shorts) write(row);
  for (const TStdKey& row : opens) write(row);
  for (const TStdKey& row : loadsAndThrus) write(row);
  for (const TStdKey& row : twoPortThrus) write(row);
  // The isolation keys do not depend on the kit, so the connection alone decides, plus two-port
  // capability for the last one.
  w.Enable({KeyId::btCalRTIsol1, KeyId::btCalRTIsol2}, connected);
  w.Enable(KeyId::btCalRTIsol2D, connected && twoPort);
}
