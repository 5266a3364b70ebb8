// The scan range in a channel's section of a state: its settings after the raw range's
// keys, the correction tables in sub-sections, and the measured data as one line of
// numbers per point. Two older layouts are still read: the data as indexed keys, and the
// oldest correction sub-sections that carry the sweep they were measured at.

#include <array>
#include <string>

#include "core/FloatText.h"
#include "core/IniFiles.h"
#include "core/NumberText.h"
#include "engine/ranges/ScanRange.h"

namespace {

const std::string CorrectionFolder = "\\Correction\\";
// Path 0..3 in the order of the parameter codes.
const char* const PathSuffix[4] = {"11", "21", "12", "22"};
const char* const OldPathSuffix[4] = {"S11", "S21", "S12", "S22"};
// The oldest format's type when its key is missing: reflection paths a full one-port
// calibration's kind of record, transmission paths a response.
const int OldDefaultType[4] = {1, 0, 0, 1};

std::string DataSection(const std::string& section) { return section + "\\SData"; }
std::string Indexed(const char* name, int port) { return IndexedKey(name, port); }

bool WithCorrections(std::uint8_t parts) { return parts == 1 || parts == 3; }
bool WithData(std::uint8_t parts) { return parts == 2 || parts == 3; }

void AppendNumber(std::string& line, double x) {
  char text[GeneralRoom];
  if (!line.empty()) line += ' ';
  line.append(text, WriteGeneral(text, x, 9));
}

}  // namespace

void TScanRange::SaveToIni(TCustomIniFile* ini, const std::string& section, std::uint8_t parts) const {
  TRawScanRange::SaveToIni(ini, section);
  WriteBoolIfNotDefault(ini, section, "CorrectionEnabled", CorrectionEnabled != 0, false);
  for (int k = 0; k < 2; ++k)
    WriteBoolIfNotDefault(ini, section, Indexed("PowerCorrEnabled", k), PowerCorrEnabled[k] != 0, false);
  for (int k = 0; k < 2; ++k)
    WriteBoolIfNotDefault(ini, section, Indexed("RcvCorrEnabled", k), RcvCorrEnabled[k] != 0, false);
  WriteBoolIfNotDefault(ini, section, "ZConvEnabled", ZConvEnabled != 0, false);
  for (int k = 0; k < 2; ++k) WriteFloatIfNotDefault(ini, section, Indexed("ZConvValue", k), ZConvValue[k], 50.0);
  for (int k = 0; k < 2; ++k)
    WriteBoolIfNotDefault(ini, section, Indexed("DeembEnabled", k), DeembEnabled[k] != 0, false);
  for (int k = 0; k < 2; ++k) WriteStringIfNotDefault(ini, section, Indexed("DeembFile", k), DeembFile[k], "");
  for (int k = 0; k < 2; ++k) WriteBoolIfNotDefault(ini, section, Indexed("EmbEnabled", k), EmbEnabled[k] != 0, false);
  for (int k = 0; k < 2; ++k) WriteStringIfNotDefault(ini, section, Indexed("EmbFile", k), EmbFile[k], "");
  WriteBoolIfNotDefault(ini, section, "PortExtensionsEnabled", PortExtensionsEnabled != 0, false);
  for (int k = 0; k < 2; ++k) WriteFloatIfNotDefault(ini, section, Indexed("Extension", k), Extension[k], 0.0);
  for (int k = 0; k < 2; ++k)
    WriteBoolIfNotDefault(ini, section, Indexed("ExtLoss1Enabled", k), ExtLoss1Enabled[k] != 0, false);
  for (int k = 0; k < 2; ++k) WriteFloatIfNotDefault(ini, section, Indexed("ExtLoss1", k), ExtLoss1[k], 0.0);
  for (int k = 0; k < 2; ++k) WriteFloatIfNotDefault(ini, section, Indexed("ExtFreq1", k), ExtFreq1[k], 1e9);
  for (int k = 0; k < 2; ++k)
    WriteBoolIfNotDefault(ini, section, Indexed("ExtLoss2Enabled", k), ExtLoss2Enabled[k] != 0, false);
  for (int k = 0; k < 2; ++k) WriteFloatIfNotDefault(ini, section, Indexed("ExtLoss2", k), ExtLoss2[k], 0.0);
  for (int k = 0; k < 2; ++k) WriteFloatIfNotDefault(ini, section, Indexed("ExtFreq2", k), ExtFreq2[k], 1e9);
  for (int k = 0; k < 2; ++k) WriteFloatIfNotDefault(ini, section, Indexed("ExtLossAtDC", k), ExtLossAtDC[k], 0.0);
  WriteIntegerIfNotDefault(ini, section, "ExtSelectPort", ExtSelectPort, 0);

  if (WithCorrections(parts)) {
    const std::string folder = section + CorrectionFolder;
    for (int path = 0; path < 4; ++path)
      if (CorrRange[path]) CorrRange[path]->SaveToIni(ini, folder + PathSuffix[path]);
    for (int k = 0; k < 2; ++k)
      if (FOMCorrRange[k]) FOMCorrRange[k]->SaveToIni(ini, folder + Indexed("FOM", k));
    for (int k = 0; k < 2; ++k)
      if (RcvCorrRange[k]) RcvCorrRange[k]->SaveToIni(ini, folder + Indexed("Rcv", k));
    for (int k = 0; k < 2; ++k)
      if (PowerCorrRange[k]) PowerCorrRange[k]->SaveToIni(ini, folder + Indexed("Power", k));
  }

  if (WithData(parts)) {
    const std::string data = DataSection(section);
    std::string line;
    for (int i = 0; i < Count(); ++i) {
      const TScanPoint& p = *ScanPoint(i);
      line.clear();
      for (const TComplex* z : {&p.S11, &p.S21, &p.S12, &p.S22}) {
        AppendNumber(line, z->Re);
        AppendNumber(line, z->Im);
      }
      ini->WriteRawString(data, line);
    }
  }
}

TOwned<TCorrRange> TScanRange::ReadOldCorrRange(TCustomIniFile* ini, const std::string& section, int defaultType) {
  const int type = ini->ReadInteger(section, "Type", defaultType);
  TStimulusRange::LoadFromIni(ini, section);
  // The terms belong to the points of that sweep, so they must exist now.
  FlushPendingUpdates();
  if (!IsCalType(type)) return MakeOwned<TCorrRange>();
  TOwned<TCorrRange> range = MakeOwned<TCorrRange>(static_cast<TCalType>(type), Sweep);
  range->LoadOldTerms(ini, section);
  return range;
}

void TScanRange::LoadFromIni(TCustomIniFile* ini, const std::string& section, std::uint8_t parts) {
  BeginUpdate();
  try {
    const std::string folder = section + CorrectionFolder;
    std::array<TOwned<TCorrRange>, 4> paths;
    if (WithCorrections(parts)) {
      for (int path = 0; path < 4; ++path) {
        const std::string old = folder + OldPathSuffix[path];
        if (ini->SectionExists(old)) paths[path] = ReadOldCorrRange(ini, old, OldDefaultType[path]);
      }
    }

    // The state's own sweep replaces any the oldest corrections brought.
    TRawScanRange::LoadFromIni(ini, section);

    // Tables measured at the state's own sweep hold a point per sweep point: their room is
    // taken at once rather than grown point by point.
    const int points = GetPointCount();
    std::array<TOwned<TFOMCorrRange>, 2> fom;
    std::array<TOwned<TRcvCorrRange>, 2> rcv;
    std::array<TOwned<TPowerCorrRange>, 2> power;
    if (WithCorrections(parts)) {
      for (int path = 0; path < 4; ++path) {
        const std::string name = folder + PathSuffix[path];
        if (ini->SectionExists(name)) paths[path] = TCorrRange::CreateFromIni(ini, name, points);
      }
      for (int k = 0; k < 2; ++k) {
        if (ini->SectionExists(folder + Indexed("FOM", k)))
          fom[k] = TFOMCorrRange::CreateFromIni(ini, folder + Indexed("FOM", k), points);
        if (ini->SectionExists(folder + Indexed("Rcv", k)))
          rcv[k] = TRcvCorrRange::CreateFromIni(ini, folder + Indexed("Rcv", k), points);
        if (ini->SectionExists(folder + Indexed("Power", k)))
          power[k] = TPowerCorrRange::CreateFromIni(ini, folder + Indexed("Power", k), points);
      }
    }

    // Whatever the parts, the state's corrections replace the range's: none read, none
    // kept. The old ones go first, so that freeing an old calibration group can never
    // take a newly installed path with it.
    for (int path = 0; path < 4; ++path) SetCorrRange(path, {});
    for (int k = 0; k < 2; ++k) {
      SetFOMCorrRange(k, {});
      SetRcvCorrRange(k, {});
      SetPowerCorrRange(k, {});
    }
    for (int path = 0; path < 4; ++path) SetCorrRange(path, std::move(paths[path]));
    for (int k = 0; k < 2; ++k) SetFOMCorrRange(k, std::move(fom[k]));
    for (int k = 0; k < 2; ++k) SetRcvCorrRange(k, std::move(rcv[k]));
    for (int k = 0; k < 2; ++k) SetPowerCorrRange(k, std::move(power[k]));

    // Read after installing, so that the stored flags win over the switch-on a monotone
    // table causes.
    SetCorrectionEnabled(ini->ReadBool(section, "CorrectionEnabled", false));
    for (int k = 0; k < 2; ++k) SetPowerCorrEnabled(k, ini->ReadBool(section, Indexed("PowerCorrEnabled", k), false));
    for (int k = 0; k < 2; ++k) SetRcvCorrEnabled(k, ini->ReadBool(section, Indexed("RcvCorrEnabled", k), false));
    SetZConvEnabled(ini->ReadBool(section, "ZConvEnabled", false));
    for (int k = 0; k < 2; ++k) SetZConvValue(k, ini->ReadFloat(section, Indexed("ZConvValue", k), 50.0));
    // The networks before their flags: a flag stays off while its network is empty.
    FixturesLeftOff.clear();
    for (const bool embedding : {false, true}) {
      for (int k = 0; k < 2; ++k) {
        const std::string file = ini->ReadString(section, Indexed(embedding ? "EmbFile" : "DeembFile", k), "");
        const TFixtFileFault fault = embedding ? LoadEmbFile(k, file) : LoadDeembFile(k, file);
        const bool on = ini->ReadBool(section, Indexed(embedding ? "EmbEnabled" : "DeembEnabled", k), false);
        if (embedding)
          SetEmbEnabled(k, on);
        else
          SetDeembEnabled(k, on);
        if (on && !file.empty() && fault != TFixtFileFault::None) FixturesLeftOff.push_back({embedding, k, file, fault});
      }
    }
    SetPortExtensionsEnabled(ini->ReadBool(section, "PortExtensionsEnabled", false));
    for (int k = 0; k < 2; ++k) SetPortExtension(k, ini->ReadFloat(section, Indexed("Extension", k), 0.0));

    // The loss terms are set through the selected port's setters.
    const int selected = ExtSelectPort;
    for (int k = 0; k < 2; ++k) {
      ExtSelectPort = k;
      SetExtLoss1Enabled(ini->ReadBool(section, Indexed("ExtLoss1Enabled", k), false));
      SetExtLoss1(ini->ReadFloat(section, Indexed("ExtLoss1", k), 0.0));
      SetExtFreq1(ini->ReadFloat(section, Indexed("ExtFreq1", k), 1e9));
      SetExtLoss2Enabled(ini->ReadBool(section, Indexed("ExtLoss2Enabled", k), false));
      SetExtLoss2(ini->ReadFloat(section, Indexed("ExtLoss2", k), 0.0));
      SetExtFreq2(ini->ReadFloat(section, Indexed("ExtFreq2", k), 1e9));
      SetExtLossAtDC(ini->ReadFloat(section, Indexed("ExtLossAtDC", k), 0.0));
    }
    ExtSelectPort = selected;
    SetExtSelectPort(ini->ReadInteger(section, "ExtSelectPort", 0));

    if (WithData(parts)) LoadData(ini, section);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  // After the bracket: its end announces the state's point list, which clears the marks.
  if (WithData(parts)) CurrentData = {1, 1, 1, 1};
}

void TScanRange::LoadData(TCustomIniFile* ini, const std::string& section) {
  // The points of the state's sweep must exist before their data can be set.
  FlushPendingUpdates();
  TDoubles v;
  int next = 0;
  const bool lines = ini->ForEachSectionValue(DataSection(section), [&](std::string_view line) {
    if (next >= Count()) return false;
    v.clear();
    ParseNumberList(line, v);
    // A damaged line ends the data: later points keep what they held.
    if (v.size() != 8) return false;
    TScanPoint& p = *ScanPoint(next++);
    p.RawState = 0;
    p.S11 = {v[0], v[1]};
    p.S21 = {v[2], v[3]};
    p.S12 = {v[4], v[5]};
    p.S22 = {v[6], v[7]};
    return true;
  });
  if (!lines) {
    for (int i = 0; i < Count(); ++i) {
      TScanPoint& p = *ScanPoint(i);
      p.RawState = 0;
      p.S11 = ReadComplex(ini, section, IndexedKey("S11", i));
      p.S21 = ReadComplex(ini, section, IndexedKey("S21", i));
      p.S12 = ReadComplex(ini, section, IndexedKey("S12", i));
      p.S22 = ReadComplex(ini, section, IndexedKey("S22", i));
    }
  }
  // A recalled state file's sweep stays on screen; an in-memory snapshot keeps its mode.
  if (!ini->FileName().empty()) SetTriggerMode(TTriggerMode::Hold);
}
