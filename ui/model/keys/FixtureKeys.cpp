/*
 * Connects soft keys to the active scan range's impedance conversion, port networks, port
 * extensions and loss settings. A press or a typed value goes through WriteRange to a setter of
 * the range, and the value shown in an editor comes back through ReadRange. The step handlers
 * leave the range alone: they change the proposed number in place, and it takes effect when a
 * setter receives it. Network files take a longer path, in which the file is imported and checked
 * before the range takes the network. RegisterFixtureKeys ties the handlers to key ids, several of
 * them to more than one key, and RefreshFixtureKeys writes the range's state back onto the keys.
 */
#include "ui/model/keys/FixtureKeys.h"

#include <cerrno>
#include <string>
#include <utility>

#include "core/FileIO.h"
#include "core/FixtureImport.h"
#include "engine/link/Device.h"
#include "engine/ranges/ScanRange.h"
#include "ui/model/Main.h"
#include "ui/model/keys/ActiveValueKeys.h"
#include "ui/model/keys/ActiveViewKeys.h"
#include "ui/model/keys/FileKeyTable.h"
#include "ui/model/keys/KeyContext.h"
#include "ui/model/keys/KeyRegistry.h"
#include "ui/model/keys/StepRules.h"

namespace {

// Both limits bound what a step may propose. A value set directly goes to the range's setter
// without passing them.
constexpr double MaxExtension = 10;  // s
constexpr double MaxExtLoss = 90;    // dB
// The kinds select the stepping rule in ClampedKindStep: extensions step as times, Freq1 and Freq2
// as frequencies.
constexpr int TimeKind = 4;
constexpr int FrequencyKind = 0;

// The port of a fixture file key, 0 or 1; -1 for any other tag.
int FilePort(KeyContext& context, KeyId key) {
  // The tag comes from the pressed key, which lets one handler serve both ports. The -1 keeps any
  // other tag from being used as an index into the two-port arrays.
  const int port = context.TagOf(key);
  return port == 0 || port == 1 ? port : -1;
}

// The chosen file is read once and its network checked before anything is written: only
// a file that gives a network, and replaces no other network in use under its name, goes
// into the "FixtureSim" folder and becomes the port's. A refused file changes nothing,
// on screen or on disk, and the operator learns why in an error box.
template <class Take>
void RunFixtureFileKey(KeyContext& context, KeyId key, TFileKeyRow row, bool embedding, Take take) {
  // The port is settled before the file row is run, so a key with an unexpected tag ends here and
  // no file is asked for or read.
  const int port = FilePort(context, key);
  if (port < 0) return;
  // Port, side and take are captured by value, so the callback does not depend on locals of this
  // call. It uses the context handed to it, not the one captured from outside.
  RunFileKeyRow(context, row, [port, embedding, take](KeyContext& c, const std::string& path) {
    // The range is looked up when the path arrives, not when the key is pressed. With no active
    // range the callback returns before the import starts.
    TScanRange* range = c.ActiveScanRange();
    if (!range) return;
    TFixtParam network;
    // The import calls the lambda with the file it has read, and the lambda fills network by
    // reference. That is why network is declared outside: it has to outlive the import and reach
    // take below.
    const std::string name = ImportFixtureFile(path, [&](const TFixtureFile& file) {
      // An empty string means accepted; any other text is the reason for refusal. The inner lambda
      // looks up who already uses the target name, and passes this range, side and port along so
      // that the lookup knows which place is being filled.
      const std::string refused = ReadChosenFixtureNetwork(
          network, file, [&] { return c.Main.FixtureFileUser(file.Target, range, embedding, port); });
      // Throwing from inside the check is what stops the import. Control leaves the callback
      // before take, so the range keeps its previous network, and ReportKeyError turns this
      // exception type into the file refusal box.
      if (!refused.empty()) throw EFileRefused(refused, path, EINVAL);
    });
    // Reached after an accepted import. The network is moved out, so it must not be used after
    // this line.
    take(*range, port, std::move(network), name);
  });
}

}  // namespace

// --- "Fixture Simulator" ------------------------------------------------------------------------

void btPortZConvOnClick(KeyContext& context, KeyId) {
  // The flag is compared with 0 instead of being negated as a number: any nonzero value counts as
  // on, and the press turns it off.
  WriteRange(context, [](TScanRange& r) { r.SetZConvEnabled(r.ZConvEnabled == 0); });
}

// Ports are numbered from 1 in the key names and from 0 in the range, so port 1 is ZConvValue[0]
// and port 2 is ZConvValue[1]. The same shift holds for the networks and extensions below.
double btPort1ConvZ0GetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.ZConvValue[0]; });
}
void btPort1ConvZ0SetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetZConvValue(0, value); });
}
double btPort2ConvZ0GetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.ZConvValue[1]; });
}
void btPort2ConvZ0SetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetZConvValue(1, value); });
}
// Bound to the impedance keys of both ports. It can be shared because the step depends on the
// value and the rate alone, not on the key or the range.
void btPort1ConvZ0Increment(KeyContext&, KeyId, double& value, int rate) { value = RateStep(value, rate); }

void btDeembPort1OnClick(KeyContext& context, KeyId) {
  // Each port has its own flag, so this press leaves port 2 as it was. The flag is separate from
  // the network file, which the file key sets.
  WriteRange(context, [](TScanRange& r) { r.SetDeembEnabled(0, r.DeembEnabled[0] == 0); });
}
void btDeembPort2OnClick(KeyContext& context, KeyId) {
  WriteRange(context, [](TScanRange& r) { r.SetDeembEnabled(1, r.DeembEnabled[1] == 0); });
}
void btDeembPort1FileClick(KeyContext& context, KeyId key) {
  // Serves the file keys of both ports: tag 0 loads into port index 0 and tag 1 into port index 1.
  // The false marks the de-embedding side for the check on who uses the file.
  RunFixtureFileKey(context, key, TFileKeyRow::DeembPortFile, false,
                    [](TScanRange& r, int port, TFixtParam network, const std::string& name) {
                      // The parameter is taken by value and moved on, which hands the network to
                      // the range without another copy.
                      r.TakeDeembNetwork(port, std::move(network), name);
                    });
}

void btEmbPort1OnClick(KeyContext& context, KeyId) {
  WriteRange(context, [](TScanRange& r) { r.SetEmbEnabled(0, r.EmbEnabled[0] == 0); });
}
void btEmbPort2OnClick(KeyContext& context, KeyId) {
  WriteRange(context, [](TScanRange& r) { r.SetEmbEnabled(1, r.EmbEnabled[1] == 0); });
}
void btEmbPort1FileClick(KeyContext& context, KeyId key) {
  // Differs from the de-embedding file key in the row, the true that marks the embedding side, and
  // the range method that takes the network. Both sides must pass the matching flag, as the name
  // check relies on it.
  RunFixtureFileKey(context, key, TFileKeyRow::EmbPortFile, true,
                    [](TScanRange& r, int port, TFixtParam network, const std::string& name) {
                      r.TakeEmbNetwork(port, std::move(network), name);
                    });
}

// --- "Port Extensions" --------------------------------------------------------------------------

void btExtensionsEnableClick(KeyContext& context, KeyId) {
  WriteRange(context, [](TScanRange& r) { r.SetPortExtensionsEnabled(r.PortExtensionsEnabled == 0); });
}

double btExtensionPort1GetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetPortExtension(0); });
}
void btExtensionPort1SetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetPortExtension(0, value); });
}
double btExtensionPort2GetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetPortExtension(1); });
}
void btExtensionPort2SetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetPortExtension(1, value); });
}
// Steps the extension of either port, within -10 s to 10 s. Negative extensions are allowed, so
// the lower limit is the mirror of the upper one and not zero.
void btExtensionPort1Increment(KeyContext&, KeyId, double& value, int rate) {
  value = ClampedKindStep(value, rate, TimeKind, -MaxExtension, MaxExtension);
}

void btExtLossPortClick(KeyContext& context, KeyId) {
  // Switches between the two port indexes: 1 becomes 0, and 0 or any other stored value becomes 1,
  // so one press is enough to return to a valid port.
  WriteRange(context, [](TScanRange& r) { r.SetExtSelectPort(r.ExtSelectPort == 1 ? 0 : 1); });
}

// The loss calls name no port, unlike the extension calls, which pass 0 or 1. Which port they
// concern follows from the selection made with btExtLossPortClick.
void btExtLoss1EnableClick(KeyContext& context, KeyId) {
  WriteRange(context, [](TScanRange& r) { r.SetExtLoss1Enabled(!r.GetExtLoss1Enabled()); });
}
void btExtLoss2EnableClick(KeyContext& context, KeyId) {
  WriteRange(context, [](TScanRange& r) { r.SetExtLoss2Enabled(!r.GetExtLoss2Enabled()); });
}

double btExtLoss1GetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetExtLoss1(); });
}
void btExtLoss1SetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetExtLoss1(value); });
}
double btExtLoss2GetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetExtLoss2(); });
}
void btExtLoss2SetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetExtLoss2(value); });
}
double btLossAtDCGetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetExtLossAtDC(); });
}
void btLossAtDCSetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetExtLossAtDC(value); });
}
// The range is -90 dB to 90 dB, so a step can also propose a negative loss.
void btExtLoss1Increment(KeyContext&, KeyId, double& value, int rate) {
  value = ClampedRateStep(value, rate, -MaxExtLoss, MaxExtLoss);
}

double btExtFreq1GetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetExtFreq1(); });
}
void btExtFreq1SetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetExtFreq1(value); });
}
double btExtFreq2GetValue(KeyContext& context, KeyId) {
  return ReadRange(context, [](const TScanRange& r) { return r.GetExtFreq2(); });
}
void btExtFreq2SetValue(KeyContext& context, KeyId, double value) {
  WriteRange(context, [value](TScanRange& r) { r.SetExtFreq2(value); });
}
void btExtFreq1Increment(KeyContext&, KeyId, double& value, int rate) {
  // The limits are read from the connected instrument at each step. Without a device there are no
  // limits to step within, and the value stays as it was.
  if (Device) value = ClampedKindStep(value, rate, FrequencyKind, Device->MinFrequency, Device->GetMaxFrequency());
}

// --- What the keys show ---------------------------------------------------------------------

// The fixture simulator's impedance conversion and networks, and the port extensions.
void RefreshFixtureKeys(const TKeyWriter& w, const TActiveObjects& a) {
  using namespace keytext;
  const TScanRange& r = a.R;
  w.OnOff(KeyId::btPortZConvOn, r.ZConvEnabled != 0);
  w.Copy(KeyId::btPortZConv, KeyId::btPortZConvOn);
  // One port is enough to light a group key. With only port 2 de-embedded and everything else off,
  // deemb is true and emb false, so btFixtureSim and btDeEmbedding show on while btEmbedding shows
  // off.
  const bool deemb = r.DeembEnabled[0] || r.DeembEnabled[1];
  const bool emb = r.EmbEnabled[0] || r.EmbEnabled[1];
  w.OnOff(KeyId::btFixtureSim, r.ZConvEnabled != 0 || deemb || emb);
  w.Eng(KeyId::btPort1ConvZ0, r.ZConvValue[0], Ohm);
  w.Eng(KeyId::btPort2ConvZ0, r.ZConvValue[1], Ohm);
  // Name refers to the string inside the scan range and is not a copy, so a row must not outlive
  // the range. The rows here last for this call.
  struct TNetworkKeys {
    KeyId On, File;
    const std::string& Name;
    bool Enabled;
  };
  // Each row must pair the keys of one port with the file name and flag of the same index; a mixed
  // row would show one port's state on another port's key.
  const TNetworkKeys networks[4] = {
      {KeyId::btDeembPort1On, KeyId::btDeembPort1File, r.DeembFile[0], r.DeembEnabled[0] != 0},
      {KeyId::btDeembPort2On, KeyId::btDeembPort2File, r.DeembFile[1], r.DeembEnabled[1] != 0},
      {KeyId::btEmbPort1On, KeyId::btEmbPort1File, r.EmbFile[0], r.EmbEnabled[0] != 0},
      {KeyId::btEmbPort2On, KeyId::btEmbPort2File, r.EmbFile[1], r.EmbEnabled[1] != 0},
  };
  for (const TNetworkKeys& n : networks) {
    // Without a file name there is no network to switch, so the on key is disabled and the file
    // key shows a dash. The on mark still follows the flag itself.
    w.Enable(n.On, !n.Name.empty());
    w.OnOff(n.On, n.Enabled);
    w.Sub(n.File, n.Name.empty() ? "-" : n.Name);
  }
  w.OnOff(KeyId::btDeEmbedding, deemb);
  w.OnOff(KeyId::btEmbedding, emb);

  w.OnOff(KeyId::btExtensionsEnable, r.PortExtensionsEnabled != 0);
  w.OnOff(KeyId::bbPortExtensionsLink, r.PortExtensionsEnabled != 0);
  w.Eng(KeyId::btExtensionPort1, r.Extension[0], Seconds());
  w.Eng(KeyId::btExtensionPort2, r.Extension[1], Seconds());
  // The selected port is an index from 0 and the key shows it from 1, so index 1 appears as 2.
  w.Integer(KeyId::btExtLossPort, PortIndex(r.ExtSelectPort) + 1);
  w.OnOff(KeyId::btExtLoss1Enable, r.GetExtLoss1Enabled());
  w.OnOff(KeyId::btExtLoss2Enable, r.GetExtLoss2Enabled());
  w.Eng(KeyId::btExtLoss1, r.GetExtLoss1(), Db());
  w.Eng(KeyId::btExtLoss2, r.GetExtLoss2(), Db());
  w.Eng(KeyId::btLossAtDC, r.GetExtLossAtDC(), Db());
  w.Eng(KeyId::btExtFreq1, r.GetExtFreq1(), Hz());
  w.Eng(KeyId::btExtFreq2, r.GetExtFreq2(), Hz());
}

// --- Registration -------------------------------------------------------------------------------

void RegisterFixtureKeys(TKeyBindings& bindings) {
  // Binding a key a second time throws, so this must run once for a given table, and a new line
  // here must name a key that no other family binds.
  bindings.BindClick(KeyId::btPortZConvOn, btPortZConvOnClick);
  bindings.BindValue(KeyId::btPort1ConvZ0, {btPort1ConvZ0GetValue, btPort1ConvZ0SetValue, btPort1ConvZ0Increment});
  // Getter and setter belong to port 2, while the step is port 1's: it holds nothing particular to
  // a port. The second extension, loss and frequency keys below follow the same pattern.
  bindings.BindValue(KeyId::btPort2ConvZ0, {btPort2ConvZ0GetValue, btPort2ConvZ0SetValue, btPort1ConvZ0Increment});
  bindings.BindClick(KeyId::btDeembPort1On, btDeembPort1OnClick);
  bindings.BindClick(KeyId::btDeembPort2On, btDeembPort2OnClick);
  bindings.BindClick(KeyId::btDeembPort1File, btDeembPort1FileClick);
  // The same handler as for port 1, since it finds the port from the key's tag. The on keys above
  // do not read the tag and need a handler each.
  bindings.BindClick(KeyId::btDeembPort2File, btDeembPort1FileClick);
  bindings.BindClick(KeyId::btEmbPort1On, btEmbPort1OnClick);
  bindings.BindClick(KeyId::btEmbPort2On, btEmbPort2OnClick);
  bindings.BindClick(KeyId::btEmbPort1File, btEmbPort1FileClick);
  bindings.BindClick(KeyId::btEmbPort2File, btEmbPort1FileClick);

  bindings.BindClick(KeyId::btExtensionsEnable, btExtensionsEnableClick);
  bindings.BindValue(KeyId::btExtensionPort1,
                     {btExtensionPort1GetValue, btExtensionPort1SetValue, btExtensionPort1Increment});
  bindings.BindValue(KeyId::btExtensionPort2,
                     {btExtensionPort2GetValue, btExtensionPort2SetValue, btExtensionPort1Increment});
  bindings.BindClick(KeyId::btExtLossPort, btExtLossPortClick);
  bindings.BindClick(KeyId::btExtLoss1Enable, btExtLoss1EnableClick);
  bindings.BindClick(KeyId::btExtLoss2Enable, btExtLoss2EnableClick);
  bindings.BindValue(KeyId::btExtLoss1, {btExtLoss1GetValue, btExtLoss1SetValue, btExtLoss1Increment});
  bindings.BindValue(KeyId::btExtLoss2, {btExtLoss2GetValue, btExtLoss2SetValue, btExtLoss1Increment});
  bindings.BindValue(KeyId::btLossAtDC, {btLossAtDCGetValue, btLossAtDCSetValue, btExtLoss1Increment});
  bindings.BindValue(KeyId::btExtFreq1, {btExtFreq1GetValue, btExtFreq1SetValue, btExtFreq1Increment});
  bindings.BindValue(KeyId::btExtFreq2, {btExtFreq2GetValue, btExtFreq2SetValue, btExtFreq1Increment});
}
