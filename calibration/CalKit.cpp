#include "calibration/CalKit.h"

#include <stdexcept>
#include <vector>

#include "calibration/CalStdModels.h"
#include "core/AsciiText.h"
#include "core/Errors.h"
#include "core/FastIni.h"
#include "core/Lang.h"
#include "engine/CalKitsBase.h"

namespace {

const char* const KitSection = "CalKit";

// A slot number of the file is 1-based with 0 for none; anything not positive is none.
int SlotFromFile(int number) { return number > 0 ? number - 1 : -1; }

bool IsValidPort(int port) { return port == 0 || port == 1; }

// The keys of a standard that every kit file holds, the factory kits' included, in the
// order the saver writes them.
const char* const StdKeys[] = {"StdType", "Label", "No", "C0", "C1", "C2", "C3", "L0", "L1", "L2", "L3",
                               "OffsetDelay", "OffsetZ0", "OffsetLoss", "ArbImpedance"};

}  // namespace

std::string StdSectionName(int index) {
  return (index < 10 ? "STD0" : "STD") + std::to_string(index + 1);
}

namespace {

// A file cut at a line end inside its last standard is whole by the line rule, and would
// read with the missing values at their defaults (and be written back so at the next
// save): its last section, when it is a standard, must hold every key the other standards
// all hold, or with none before it every key of StdKeys.
void RefuseLastStandardCut(const TFastIni& ini, const std::string& path) {
  TStrings sections;
  ini.ReadSections(sections);
  const auto standard = [](std::string_view name) {
    for (int i = 0; i < TCalKit::MaxFileStds; ++i)
      if (SameNameIgnoringCase(name, StdSectionName(i))) return true;
    return false;
  };
  if (sections.empty() || !standard(sections.back())) return;
  const std::string& last = sections.back();
  TStrings wanted;
  bool others = false;
  for (std::size_t s = 0; s + 1 < sections.size(); ++s) {
    if (!standard(sections[s]) || SameNameIgnoringCase(sections[s], last)) continue;
    if (!others) {
      ini.ReadSection(sections[s], wanted);
      others = true;
    }
    std::erase_if(wanted, [&](const std::string& key) { return key.empty() || !ini.ValueExists(sections[s], key); });
  }
  if (!others) wanted.assign(std::begin(StdKeys), std::end(StdKeys));
  for (const std::string& key : wanted) {
    if (ini.ValueExists(last, key)) continue;
    RefuseNamedFile(path, std::string(LangText("its last standard", "его последний эталон")) + " [" + last + "] " +
                              LangText("has no key", "не содержит ключа") + " " + key +
                              LangText(": the file was cut short", ": файл обрезан"));
  }
}

}  // namespace

TCalKit::TCalKit(TObject* owner) : TFContainer(owner), Label(Translated("Empty")) {}

void TCalKit::BeforeAdd(TFObject* child) {
  if (!dynamic_cast<TCalStd*>(child)) throw std::invalid_argument("only calibration standards belong to a kit");
}

TCalStd* TCalKit::GetStd(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<TCalStd*>(Child(index));
}

void TCalKit::Changed() {
  if (OnChange) OnChange(this);
}

TCalStd* TCalKit::NewStd() {
  TCalStd* std = CreateFObject<TCalStd>(this);
  std->OnChange = [this](TObject* sender) { StdChanged(sender); };
  return std;
}

void TCalKit::StdChanged(TObject*) {
  RepairAssignments();
  Modified = true;
  Changed();
}

void TCalKit::RepairAssignments() {
  // The first standard of each kind, and whether an index names a standard of that kind.
  int first[4] = {-1, -1, -1, -1};
  for (int i = Count() - 1; i >= 0; --i) {
    const TStdType type = GetStd(i)->StdType;
    if (type <= stThru) first[type] = i;
  }
  auto repair = [this, &first](int& slot, TStdType kind) {
    const TCalStd* std = GetStd(slot);
    if (!std || std->StdType != kind) slot = first[kind];
  };
  for (int port = 0; port < 2; ++port) {
    repair(Open[port], stOpen);
    repair(Short[port], stShort);
    repair(Load[port], stLoad);
  }
  repair(Thru, stThru);
}

void TCalKit::LoadFromFile(const std::string& path) {
  const TFastIni ini(path, TIniOpen::Load, MaxCalKitFileBytes);
  LoadFromIni(&ini);
}

void TCalKit::LoadFromNamedFile(const std::string& path) {
  const std::unique_ptr<TFastIni> ini = LoadNamedFile(path, MaxCalKitFileBytes, KitSection);
  // The saver writes every standard with all its keys: a section that is its header alone
  // is a file cut right after it, whose standard would read as a new one.
  bool holdsAStandard = false;
  for (int i = 0; i < MaxFileStds; ++i) {
    const std::string section = StdSectionName(i);
    bool holdsALine = false;
    if (!ini->ForEachSectionValue(section, [&holdsALine](std::string_view) {
          holdsALine = true;
          return false;
        }))
      continue;
    holdsAStandard = true;
    if (!holdsALine) {
      RefuseNamedFile(path, std::string(LangText("it ends after its header", "он кончается после заголовка")) +
                                " [" + section + "]" + LangText(": the file was cut short", ": файл обрезан"));
    }
  }
  RefuseLastStandardCut(*ini, path);
  // The saver writes every standard its slots name; a slot naming a section the file does
  // not hold is a file cut short, which the reading would repair to other standards. It
  // writes all seven slots, too, 0 for none: a file of no standard that lacks one was cut
  // before the end of its kit section, and read, it would empty the kit.
  for (const std::string& slot : {IndexedKey("Open", 0), IndexedKey("Open", 1), IndexedKey("Short", 0),
                                  IndexedKey("Short", 1), IndexedKey("Load", 0), IndexedKey("Load", 1),
                                  std::string("Thru")}) {
    if (!holdsAStandard && !ini->ValueExists(KitSection, slot)) {
      RefuseNamedFile(path, std::string(LangText("it holds no standard and no assignment",
                                                 "в нём нет ни эталона, ни назначения")) +
                                " " + slot + LangText(": the file was cut short", ": файл обрезан"));
    }
    const int number = ini->ReadInteger(KitSection, slot, 0);
    if (number <= 0 || ini->SectionExists(StdSectionName(number - 1))) continue;
    RefuseNamedFile(path, slot + "=" + std::to_string(number) +
                              LangText(" names a standard whose section it does not hold",
                                       " указывает на эталон, раздела которого в нём нет") +
                              " [" + StdSectionName(number - 1) + "]");
  }
  LoadFromIni(ini.get());
}

void TCalKit::LoadFromIni(const TCustomIniFile* ini) {
  ++Loads;
  Clear();
  Label = ini->ReadString(KitSection, "Label", Translated("Empty"));
  for (int port = 0; port < 2; ++port) {
    Open[port] = SlotFromFile(ini->ReadInteger(KitSection, IndexedKey("Open", port), 0));
    Short[port] = SlotFromFile(ini->ReadInteger(KitSection, IndexedKey("Short", port), 0));
    Load[port] = SlotFromFile(ini->ReadInteger(KitSection, IndexedKey("Load", port), 0));
  }
  Thru = SlotFromFile(ini->ReadInteger(KitSection, "Thru", 0));
  // Missing sections are skipped, so the slots of the file count the standards read.
  for (int i = 0; i < MaxFileStds; ++i) {
    const std::string section = StdSectionName(i);
    if (ini->SectionExists(section)) NewStd()->LoadFromIni(ini, section);
  }
  RepairAssignments();
  Modified = true;
  Changed();
}

bool TCalKit::TState::SameContent(const TState& other) const {
  return Label == other.Label && Open[0] == other.Open[0] && Open[1] == other.Open[1] && Short[0] == other.Short[0] &&
         Short[1] == other.Short[1] && Load[0] == other.Load[0] && Load[1] == other.Load[1] && Thru == other.Thru &&
         Stds == other.Stds;
}

TCalKit::TState TCalKit::Snapshot() const {
  TState state;
  state.Label = Label;
  for (int port = 0; port < 2; ++port) {
    state.Open[port] = Open[port];
    state.Short[port] = Short[port];
    state.Load[port] = Load[port];
  }
  state.Thru = Thru;
  for (int i = 0; i < Count(); ++i) {
    const TCalStd& s = *GetStd(i);
    state.Stds.push_back({s.Label, s.No, s.StdType, s.C0, s.C1, s.C2, s.C3, s.L0, s.L1, s.L2, s.L3, s.OffsetDelay,
                          s.OffsetZ0, s.OffsetLoss, s.ArbImpedance, s.PolynomialModel});
  }
  state.Modified = Modified;
  state.SelectedStd = SelectedStd;
  return state;
}

void TCalKit::Restore(const TState& state) {
  // A standard whose setter is still on the stack keeps its object.
  while (Count() > static_cast<int>(state.Stds.size())) FreeFObject(GetStd(Count() - 1));
  while (Count() < static_cast<int>(state.Stds.size())) NewStd();
  for (int i = 0; i < Count(); ++i) {
    const TStdValues& v = state.Stds[static_cast<std::size_t>(i)];
    TCalStd& s = *GetStd(i);
    s.Label = v.Label;
    s.No = v.No;
    s.StdType = v.StdType;
    s.C0 = v.C0, s.C1 = v.C1, s.C2 = v.C2, s.C3 = v.C3;
    s.L0 = v.L0, s.L1 = v.L1, s.L2 = v.L2, s.L3 = v.L3;
    s.OffsetDelay = v.OffsetDelay;
    s.OffsetZ0 = v.OffsetZ0;
    s.OffsetLoss = v.OffsetLoss;
    s.ArbImpedance = v.ArbImpedance;
    s.PolynomialModel = v.PolynomialModel;
  }
  Label = state.Label;
  for (int port = 0; port < 2; ++port) {
    Open[port] = state.Open[port];
    Short[port] = state.Short[port];
    Load[port] = state.Load[port];
  }
  Thru = state.Thru;
  Modified = state.Modified;
  SelectedStd = state.SelectedStd;
}

void TCalKit::SaveToFile(const std::string& path) const {
  TFastIni ini(path, TIniOpen::Replace);
  SaveToIni(&ini);
  ini.UpdateFile();
}

void TCalKit::SaveToIni(TCustomIniFile* ini) const {
  ini->WriteString(KitSection, "Label", Label);
  for (int port = 0; port < 2; ++port) ini->WriteInteger(KitSection, IndexedKey("Open", port), Open[port] + 1);
  for (int port = 0; port < 2; ++port) ini->WriteInteger(KitSection, IndexedKey("Short", port), Short[port] + 1);
  for (int port = 0; port < 2; ++port) ini->WriteInteger(KitSection, IndexedKey("Load", port), Load[port] + 1);
  ini->WriteInteger(KitSection, "Thru", Thru + 1);
  for (int i = 0; i < Count(); ++i) GetStd(i)->SaveToIni(ini, StdSectionName(i));
}

TCalStd* TCalKit::AddStd() {
  TCalStd* std = CreateFObject<TCalStd>(this);
  std->SetNo(Count());  // no handler yet, so no event
  std->OnChange = [this](TObject* sender) { StdChanged(sender); };
  if (!Modified && Count() == 1) Label = Translated("User");
  Modified = true;
  Changed();
  return std;
}

void TCalKit::DeleteSelectedStd() {
  TCalStd* std = GetStd(SelectedStd);
  if (!std) return;
  FreeFObject(std);
  SelectedStd = 0;
  RepairAssignments();
  Modified = true;
  Changed();
}

void TCalKit::SetSelectedStd(int index) {
  if (index < 0 || index >= Count()) RaiseCommandError(222, "Data out of range");
  if (index == SelectedStd) return;
  SelectedStd = index;
  Changed();
}

std::uint8_t TCalKit::GetSelectedStdPorts() const {
  const TCalStd* std = GetStd(SelectedStd);
  if (!std) return 3;
  int port1 = -1;
  int port2 = -1;
  switch (std->StdType) {
    case stOpen: port1 = Open[0], port2 = Open[1]; break;
    case stShort: port1 = Short[0], port2 = Short[1]; break;
    case stLoad: port1 = Load[0], port2 = Load[1]; break;
    case stThru: port1 = port2 = Thru; break;
    default: return 3;
  }
  const bool onPort1 = port1 == SelectedStd;
  const bool onPort2 = port2 == SelectedStd;
  if (onPort1 && onPort2) return 0;
  if (onPort1) return 1;
  if (onPort2) return 2;
  return 3;
}

void TCalKit::AssignSelectedStd(std::uint8_t ports) {
  const TCalStd* std = GetStd(SelectedStd);
  if (!std) return;
  int* slots = nullptr;
  switch (std->StdType) {
    case stOpen: slots = Open; break;
    case stShort: slots = Short; break;
    case stLoad: slots = Load; break;
    case stThru:
      if (ports <= 2) Thru = SelectedStd;
      break;
    default: break;
  }
  if (slots) {
    if (ports == 0 || ports == 1) slots[0] = SelectedStd;
    if (ports == 0 || ports == 2) slots[1] = SelectedStd;
  }
  RepairAssignments();
  Modified = true;
  Changed();
}

void TCalKit::SetLabel(const std::string& text) {
  if (text == Label) return;
  Label = text;
  Modified = true;
  Changed();
}

int TCalKit::GetOpenIndex(int port) const { return IsValidPort(port) ? Open[port] : -1; }
int TCalKit::GetShortIndex(int port) const { return IsValidPort(port) ? Short[port] : -1; }
int TCalKit::GetLoadIndex(int port) const { return IsValidPort(port) ? Load[port] : -1; }

TComplex TCalKit::GetOpenGamma(int port, double f) const { return OpenGamma(GetOpenStd(port), f, GetSystemZ0()); }
TComplex TCalKit::GetShortGamma(int port, double f) const { return ShortGamma(GetShortStd(port), f, GetSystemZ0()); }
TComplex TCalKit::GetLoadGamma(int port, double f) const { return LoadGamma(GetLoadStd(port), f, GetSystemZ0()); }
TComplex TCalKit::GetThruSParams(double f) const { return ThruTransmission(GetThruStd(), f, GetSystemZ0()); }
TComplex TCalKit::GetThruReflection(double f) const { return ThruReflection(GetThruStd(), f, GetSystemZ0()); }
