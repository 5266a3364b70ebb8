// Writes the seed corpora of the fuzz targets with the program's own savers, so every seed
// is a file the program itself could have written. Run once when a saver changes:
//
//   fuzz_write_seeds tests/fuzz/corpus
//
// Inputs the fuzzers found (regressions) live beside the seeds and are not written here.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalKitsDM.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/ComplexMath.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/IniFiles.h"
#include "core/NumberText.h"
#include "core/ResourceFile.h"
#include "traces/LimitLine.h"
#include "traces/RippleLimit.h"

namespace {

std::filesystem::path Root;

std::string SeedPath(const std::string& target, const std::string& name) {
  std::filesystem::create_directories(Root / target);
  return (Root / target / name).string();
}

void WriteIniSeeds() {
  {
    TFastIni ini(SeedPath("FastIni", "settings.ini"), TIniOpen::Replace);
    ini.WriteInteger("Main", "Channels", 4);
    ini.WriteInteger("Main", "Mask", -1);
    ini.WriteBool("Main", "Demo", true);
    ini.WriteFloat("Main", "Start", 300e3);
    ini.WriteFloat("Main", "Stop", 8.5e9);
    ini.WriteFloat("Main", "Tiny", 2.5e-7);
    ini.WriteFloat("Main", "Lost", NAN);
    ini.WriteFloat("Main", "Top", -INFINITY);
    ini.WriteString("Main", "Title", "\u041A\u0430\u043D\u0430\u043B 1");  // Cyrillic
    ini.WriteDate("Stamp", "Date", 45429.0);
    ini.WriteTime("Stamp", "Time", 0.573);
    ini.WriteDateTime("Stamp", "When", 45429.573);
    ini.WriteBinaryStream("Blob", "Data", {0x00, 0x7F, 0x80, 0xFF});
    WriteComplexIfNotZero(&ini, "Blob", "Gamma", TComplex(0.5, -0.25));
    ini.UpdateFile();
  }
  {
    TFastIni ini(SeedPath("FastIni", "table.ini"), TIniOpen::Replace);
    ini.WriteInteger("Table", "Count", 3);
    for (int row = 0; row < 3; ++row)
      ini.WriteRawString("Table", IniFloatText(1e6 * (row + 1)) + " " + IniFloatText(-0.5 * row) + " 201");
    ini.WriteString("Table", "Count", "2");  // a later write of a key wins
    ini.WriteString("Empty", IndexedKey("Name", 0), "");
    ini.UpdateFile();
  }
}

void WriteNumberSeeds() {
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"shortest.txt", FormatShortest(0.1) + " " + FormatShortest(-1.7976931348623157e308) + " " +
                           FormatShortest(4.9e-324)},
      {"ini-float.txt", IniFloatText(123456.789) + " " + IniFloatText(-2.5e-7) + " " + IniFloatText(1e15)},
      {"complex.txt", FormatExponent(0.5, 8) + " " + FormatExponent(-0.25, 8)},
      {"fixed.txt", FormatFixed(-3.14159, 4)},
  };
  for (const auto& [name, text] : texts) SaveFileBytes(SeedPath("NumberText", name), text);
}

void WriteResourceSeeds() {
  TFastIni ini(SeedPath("ResourceLines", "language.ini"), TIniOpen::Replace);
  ini.WriteString("Lang", "Start", "\u0421\u0442\u0430\u0440\u0442");
  ini.WriteString("Lang", "Stop", "\u0421\u0442\u043E\u043F");
  ini.WriteRawString("Rows", "1 2 3");
  ini.UpdateFile();
}

// The factory kits and a user kit of twelve standards as the kit store saves them, and the
// store's settings file for two selections.
void WriteCalKitSeeds() {
  std::string scratch = (std::filesystem::temp_directory_path() / "kvezo-seeds-XXXXXX").string();
  if (!mkdtemp(scratch.data())) return;
  SetDataRoot(scratch);
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  TCalKitsDM store;
  store.DataModuleCreate();
  for (int k = 0; k < TCalKitsDM::FactoryKitCount; ++k)
    store.GetKit(k)->SaveToFile(SeedPath("CalKitFile", TCalKitsDM::CalKitName(k) + ".ckd"));

  TCalKit* user = store.GetKit(7);
  const TStdType kinds[] = {stLoad, stOpen, stShort, stThru, stUndefined, stOpen};
  for (int i = 0; i < 12; ++i) {
    TCalStd* s = user->AddStd();
    s->SetStdType(kinds[i % 6]);
    s->SetLabel("\u0421\u0442\u0430\u043D\u0434\u0430\u0440\u0442 " + std::to_string(i + 1));
    s->SetC0(1.5e-14 * i);
    s->SetL1(-2.5e-24 * i);
    s->SetOffsetDelay(1e-12 * i);
    s->SetOffsetLoss(3e8 * i);
    s->SetArbImpedance(40 + i);
  }
  user->SetSelectedStd(5);
  user->AssignSelectedStd(2);
  user->SaveToFile(SeedPath("CalKitFile", "user.ckd"));

  const std::pair<int, double> selections[] = {{2, 62.5}, {4, 75}};
  for (const auto& [index, z0] : selections) {
    store.SetActiveKitIndex(index);
    store.SetSystemZ0(z0);
    store.SaveKits();
    const auto bytes = ReadFileBytes(TCalKitsDM::SettingsFilePath(false));
    if (bytes) SaveFileBytes(SeedPath("CalKitsSettings", "kit" + std::to_string(index + 1) + ".dat"), *bytes);
  }
  TAppContext::Instance().Reset();
  std::filesystem::remove_all(scratch);
}

void WriteFixtureSeeds() {
  const TDoubles freq = {1e6, 1.5e9, 3e9};
  const TComplexes s11 = {{0.1, -0.05}, {0.2, 0.1}, {-0.3, 0.02}};
  const TComplexes s21 = {{0.99, 0.0}, {0.0, -0.9}, {-0.7, 0.1}};
  const TComplexes s12 = s21;
  const TComplexes s22 = {{0.0, 0.0}, {1e-9, 0.0}, {0.05, -0.3}};
  WriteS2PFile(SeedPath("FixtParam", "fixture.s2p"), 50, freq, s11, s21, s12, s22);
  WriteS2PFile(SeedPath("FixtParam", "one-point.s2p"), 75, {2.4e9}, {{0.5, 0.5}}, {{1, 0}}, {{1, 0}},
               {{-0.5, 0.5}});
}

void WriteLimitSeeds() {
  TLimitLine line(nullptr);
  const struct {
    TLimitType Type;
    double Beg, End, ResponseBeg, ResponseEnd;
  } segments[] = {{TLimitType::Min, 1e9, 2.5e9, -10.5, -20},
                  {TLimitType::Max, 2.5e9, 3e9, 0.1, 0.7},
                  {TLimitType::Off, 300e3, 8.5e9, 1.25e-7, -3e5},
                  {static_cast<TLimitType>(7), -10, 20, 0, 0}};
  for (const auto& s : segments) {
    line.InsertSegment(line.Count());
    const int i = line.Count() - 1;
    line.SetType(i, s.Type);
    line.SetStimulusBeg(i, s.Beg);
    line.SetStimulusEnd(i, s.End);
    line.SetResponseBeg(i, s.ResponseBeg);
    line.SetResponseEnd(i, s.ResponseEnd);
    if (i == 1) line.SaveToFile(SeedPath("LimitLine", "two-segments.lim"));
  }
  line.SaveToFile(SeedPath("LimitLine", "four-segments.lim"));
  // The state keys in the file's section, which the target also reads as state.
  line.SetShowLimit(true);
  line.SetStimulusOffset(1e6);
  line.SetResponseOffset(-0.5);
  TFastIni state(SeedPath("LimitLine", "state-keys.lim"), TIniOpen::Replace);
  line.SaveToIni(state, TLimitLine::FileSection);
  state.UpdateFile();
}

void WriteRippleSeeds() {
  TRippleLimit ripple(nullptr);
  const struct {
    TRippleLimitType Type;
    double Beg, End, Value;
  } bands[] = {{TRippleLimitType::On, 1e9, 2e9, 0.5},
               {TRippleLimitType::Off, 2e9, 3.5e9, 1e-6},
               {TRippleLimitType::On, -5, 5, 3},
               {static_cast<TRippleLimitType>(9), 0, 1e300, 0}};
  for (const auto& b : bands) {
    ripple.InsertBand(ripple.Count());
    const int i = ripple.Count() - 1;
    ripple.SetType(i, b.Type);
    ripple.SetStimulusBeg(i, b.Beg);
    ripple.SetStimulusEnd(i, b.End);
    ripple.SetValue(i, b.Value);
    if (i == 1) ripple.SaveToFile(SeedPath("RippleLimit", "two-bands.rlm"));
  }
  ripple.SaveToFile(SeedPath("RippleLimit", "four-bands.rlm"));
  ripple.SetShowLimit(true);
  ripple.SetShowBand(3);
  ripple.SetShowValue(TRippleValueDisplay::Mar);
  TFastIni state(SeedPath("RippleLimit", "state-keys.rlm"), TIniOpen::Replace);
  ripple.SaveToIni(state, TRippleLimit::FileSection);
  state.UpdateFile();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  Root = argv[1];
  WriteIniSeeds();
  WriteNumberSeeds();
  WriteResourceSeeds();
  WriteCalKitSeeds();
  WriteFixtureSeeds();
  WriteLimitSeeds();
  WriteRippleSeeds();
  return 0;
}
