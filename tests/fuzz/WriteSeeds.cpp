// Writes the seed corpora of the fuzz targets with the program's own savers, so every seed
// is a file the program itself could have written; the one exception is the fixture
// reader's Touchstone 2.0 seeds, a kind of file the program reads but never writes. Run
// once when a saver changes:
//
//   fuzz_write_seeds tests/fuzz/corpus
//
// Inputs the fuzzers found (regressions) live beside the seeds and are not written here.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <utility>
#include <string>
#include <vector>

#include "KvezoResources.h"
#include "calibration/CalData.h"
#include "calibration/CalKitsDM.h"
#include "core/AppContext.h"
#include "core/DataFolders.h"
#include "core/FastIni.h"
#include "core/FileIO.h"
#include "core/FloatText.h"
#include "core/IniFiles.h"
#include "core/NumberText.h"
#include "core/ResourceFile.h"
#include "core/TextCodec.h"
#include "traces/Channel.h"
#include "traces/LimitLine.h"
#include "traces/Marker.h"
#include "traces/RippleLimit.h"
#include "traces/Trace.h"
#include "engine/link/Device.h"
#include "engine/ranges/FixtParam.h"
#include "engine/ranges/ScanRange.h"
#include "remote/AutomationFrame.h"
#include "remote/PathText.h"
#include "engine/ranges/Touchstone.h"
#include "tests/fuzz/RangeFuzz.h"
#include "tests/support/LimitRows.h"
#include "tests/support/QuietView.h"
#include "bridge/ScpiCommandTable.h"
#include "tests/support/ScpiExpansions.h"
#include "bridge/rpc/RecordMarking.h"
#include "bridge/rpc/RpcMessage.h"
#include "bridge/rpc/Xdr.h"

namespace {

// Set once by main from the command line before the first writer runs, then read through SeedPath.
// The writers take no arguments, so this is what ties their output to the chosen corpus folder;
// scratch folders for the program's own data are kept in the system's temporary folder instead.
std::filesystem::path Root;

// Returns Root/target/name and creates the target folder on the way, so a saver can open the path
// at once; a folder that already exists is no error. For the root "corpus", ("FastIni",
// "table.ini") gives corpus/FastIni/table.ini. Only the target folder is created, so a name must
// not contain further folders. A failure to create it throws, and nothing here catches it, so the
// run ends.
std::string SeedPath(const std::string& target, const std::string& name) {
  std::filesystem::create_directories(Root / target);
  return (Root / target / name).string();
}

// Makes two settings files for the same target: one with a value of each written kind, one with
// keyless rows and a repeated key. Each TFastIni lives in its own block and is written out by
// UpdateFile before the block ends, so the two files share no state.
void WriteIniSeeds() {
  {
    TFastIni ini(SeedPath("FastIni", "settings.ini"), TIniOpen::Replace);
    ini.WriteInteger("Main", "Channels", 4);
    ini.WriteInteger("Main", "Mask", -1);
    ini.WriteBool("Main", "Demo", true);
    ini.WriteFloat("Main", "Start", 300e3);
    ini.WriteFloat("Main", "Stop", 8.5e9);
    ini.WriteFloat("Main", "Tiny", 2.5e-7);
    // Not-a-number and minus infinity have no digits to print, so these two rows put the saver's
    // own spelling of them into the corpus, a form that the ordinary numbers around them do not
    // show.
    ini.WriteFloat("Main", "Lost", NAN);
    ini.WriteFloat("Main", "Top", -INFINITY);
    ini.WriteString("Main", "Title", "\u041A\u0430\u043D\u0430\u043B 1");  // Cyrillic
    // The next three rows use one moment in three ways: the whole part alone as a date, the
    // fraction alone as a time of day, and both together. The fraction 0.573 of a day is
    // 13:45:07.2, so the time does not fall on a whole second.
    ini.WriteDate("Stamp", "Date", 45429.0);
    ini.WriteTime("Stamp", "Time", 0.573);
    ini.WriteDateTime("Stamp", "When", 45429.573);
    // The four bytes are zero, the two values on either side of the sign bit, and the highest
    // byte, so a reader that mixes up signed and unsigned bytes or stops at zero would show it on
    // this blob.
    ini.WriteBinaryStream("Blob", "Data", {0x00, 0x7F, 0x80, 0xFF});
    WriteComplexIfNotZero(&ini, "Blob", "Gamma", TComplex(0.5, -0.25));
    ini.UpdateFile();
  }
  {
    TFastIni ini(SeedPath("FastIni", "table.ini"), TIniOpen::Replace);
    ini.WriteInteger("Table", "Count", 3);
    // Rows without a key, three numbers each, from 1e6 up in steps of 1e6. The second number of
    // row 0 is -0.5 * 0, which is negative zero, so the text of a signed zero is covered too; row
    // 2 holds 3e6, -1 and 201.
    for (int row = 0; row < 3; ++row)
      ini.WriteRawString("Table", IniFloatText(1e6 * (row + 1)) + " " + IniFloatText(-0.5 * row) + " 201");
    // The section now states a count of 2 while three rows remain below it, so the seed also
    // carries a count that does not match the rows.
    ini.WriteString("Table", "Count", "2");  // a later write of a key wins
    ini.WriteString("Empty", IndexedKey("Name", 0), "");
    ini.UpdateFile();
  }
}

void WriteNumberSeeds() {
  // Pairs of a file name and the text to save. The first text joins an ordinary fraction, the most
  // negative finite double and the smallest positive one, 4.9e-324, which exists only as a
  // subnormal. The others pass numbers through the ini, exponent and fixed formatters, so the
  // corpus has a sample of each style.
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"shortest.txt", FormatShortest(0.1) + " " + FormatShortest(-1.7976931348623157e308) + " " +
                           FormatShortest(4.9e-324)},
      {"ini-float.txt", IniFloatText(123456.789) + " " + IniFloatText(-2.5e-7) + " " + IniFloatText(1e15)},
      {"complex.txt", FormatExponent(0.5, 8) + " " + FormatExponent(-0.25, 8)},
      {"fixed.txt", FormatFixed(-3.14159, 4)},
  };
  // The text is saved as it stands, without a line end, so the last number of a seed runs up to
  // the end of the file.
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
  // mkdtemp needs the six X at the end and overwrites them in place, which is why the path is a
  // string that can be changed and is passed by data(). After the call scratch holds the real
  // folder name, used for the data root and for the removal at the end.
  std::string scratch = (std::filesystem::temp_directory_path() / "kvezo-seeds-XXXXXX").string();
  // Without a scratch folder the function leaves before it touches the data root or the
  // application context. The kit seeds are then skipped, files from an earlier run stay as they
  // were, and main goes on with the next writer.
  if (!mkdtemp(scratch.data())) return;
  // The data root has to point at the scratch folder before the store is created and saved, so
  // that the store works there and not on the data of an installed program. The resource table is
  // installed before DataModuleCreate for the same reason of order: the store is built on what is
  // in place by then.
  SetDataRoot(scratch);
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  TCalKitsDM store;
  store.DataModuleCreate();
  for (int k = 0; k < TCalKitsDM::FactoryKitCount; ++k)
    store.GetKit(k)->SaveToFile(SeedPath("CalKitFile", TCalKitsDM::CalKitName(k) + ".ckd"));

  // The kit belongs to the store, and this pointer is just borrowed from it. It stays in use until
  // the SaveToFile call below, so the store must outlive it.
  TCalKit* user = store.GetKit(7);
  // Indexed by i % 6, so twelve standards go through the list twice: two each of load, short, thru
  // and undefined, and four opens.
  const TStdType kinds[] = {stLoad, stOpen, stShort, stThru, stUndefined, stOpen};
  for (int i = 0; i < 12; ++i) {
    TCalStd* s = user->AddStd();
    s->SetStdType(kinds[i % 6]);
    s->SetLabel("\u0421\u0442\u0430\u043D\u0434\u0430\u0440\u0442 " + std::to_string(i + 1));
    // The coefficients grow with i to give numbers of varied length. Standard 0 gets zeros, with
    // C1-style signs covered by L1, where -2.5e-24 * 0 is negative zero; standard 11 gets C0 =
    // 1.65e-13, a delay of 1.1e-11, a loss of 3.3e9 and an impedance of 51.
    s->SetC0(1.5e-14 * i);
    s->SetL1(-2.5e-24 * i);
    s->SetOffsetDelay(1e-12 * i);
    s->SetOffsetLoss(3e8 * i);
    s->SetArbImpedance(40 + i);
  }
  // The selection comes first because AssignSelectedStd is not told which standard to use; it
  // takes just the number 2 and relies on the standard selected here.
  user->SetSelectedStd(5);
  user->AssignSelectedStd(2);
  user->SaveToFile(SeedPath("CalKitFile", "user.ckd"));

  // Both passes save to the same settings path, so the file is copied into the corpus within the
  // pass, before the next SaveKits replaces it. The seed name uses index + 1: index 2 gives
  // kit3.dat and index 4 gives kit5.dat. If the settings file cannot be read, that seed is left
  // out.
  const std::pair<int, double> selections[] = {{2, 62.5}, {4, 75}};
  for (const auto& [index, z0] : selections) {
    store.SetActiveKitIndex(index);
    store.SetSystemZ0(z0);
    store.SaveKits();
    const auto bytes = ReadFileBytes(TCalKitsDM::SettingsFilePath(false));
    if (bytes) SaveFileBytes(SeedPath("CalKitsSettings", "kit" + std::to_string(index + 1) + ".dat"), *bytes);
  }
  // Writers that install something in the application context reset it before they return, so that
  // the next one starts from a context of its own and the order of the calls in main does not leak
  // objects between them.
  TAppContext::Instance().Reset();
  std::filesystem::remove_all(scratch);
}

// Loss tables as the export writes them, and a channel's calibration section with both
// tables as the state saver writes it.
void WriteCalDataSeeds() {
  // The device is installed before the calibration data is constructed and stays until the reset
  // at the end, after the last save. A single TCalData object serves the four files here, so each
  // file shows the state built up to that point.
  TAppContext::Instance().Install(std::make_unique<TDevice>());
  TCalData data;
  TLossCompen& port1 = *data.LossCompen[0];
  port1.InsertPoint(0);
  port1.SaveToFile(SeedPath("LossCompenFile", "one.lct"));
  // Row 0 exists from the insert above, so each pass grows the table by one row and fills row i +
  // 1; four passes make five rows, with row 0 left at its initial values. The losses run from 1e-7
  // to -2.2499999, which gives both a tiny positive number and negative ones with many digits.
  for (int i = 0; i < 4; ++i) {
    port1.InsertPoint(i);
    port1.SetFrequency(i + 1, 1.23456789e8 * (i + 1));
    port1.SetLoss(i + 1, -0.75 * i + 1e-7);
  }
  port1.SaveToFile(SeedPath("LossCompenFile", "five.lct"));

  // The second table gets a single row with set values, so the state file holds two tables of
  // different lengths, five rows and one.
  TLossCompen& port2 = *data.LossCompen[1];
  port2.InsertPoint(0);
  port2.SetFrequency(0, 3e9);
  port2.SetLoss(0, 2.5);
  {
    TFastIni ini(SeedPath("CalDataState", "tables.sta"), TIniOpen::Replace);
    data.SaveToIni(&ini, "Channel0");
    ini.UpdateFile();
  }
  // These selections are changed after the first state file is written. The tables stay in the
  // object, so selections.sta carries the same tables as tables.sta and differs from it by the
  // values set here.
  data.SetPortRefl(1);
  data.SetPortTrans(1);
  data.SetVMCPort(1);
  data.SetVMCLOFrequency(1.5e9);
  data.SetVMCIFFrequency(2);
  data.SetVMCSetupOption(false);
  data.SetPowerCalPort(1);
  data.SetRcvCalPort(1);
  data.SetRcvSourcePort(0);
  {
    TFastIni ini(SeedPath("CalDataState", "selections.sta"), TIniOpen::Replace);
    data.SaveToIni(&ini, "Channel0");
    ini.UpdateFile();
  }
  TAppContext::Instance().Reset();
}

// Writes two fixture files with the program's saver, then turns the text of the first into
// Touchstone 2.0 variants. The variants reuse its number texts unchanged, and each is read back
// and compared with the original before it is saved.
void WriteFixtureSeeds() {
  const TDoubles freq = {1e6, 1.5e9, 3e9};
  const TComplexes s11 = {{0.1, -0.05}, {0.2, 0.1}, {-0.3, 0.02}};
  const TComplexes s21 = {{0.99, 0.0}, {0.0, -0.9}, {-0.7, 0.1}};
  // The transmission is the same in both directions, and the code below depends on it: the
  // lower-triangle twin leaves S12 out, so a reader can restore it just from S21. With different
  // values here the comparison would end the run.
  const TComplexes s12 = s21;
  const TComplexes s22 = {{0.0, 0.0}, {1e-9, 0.0}, {0.05, -0.3}};
  WriteS2PFile(SeedPath("FixtParam", "fixture.s2p"), 50, freq, s11, s21, s12, s22);
  // The smallest case: a single frequency, with 75 in place of 50 as the reference value.
  WriteS2PFile(SeedPath("FixtParam", "one-point.s2p"), 75, {2.4e9}, {{0.5, 0.5}}, {{1, 0}}, {{1, 0}},
               {{-0.5, 0.5}});

  // The program writes no Touchstone 2.0 file, so these few are made here, from the first
  // seed's own lines as the reader's tests make their 2.0 twins: without them the fuzzer
  // reaches the 2.0 reader only by making up its keywords.
  const std::string text = S2PFileText(50, freq, s11, s21, s12, s22);
  std::string optionLine;
  std::vector<std::vector<std::string>> points;  // each point's nine numbers as written
  // Cuts the text into lines at CRLF. The last line must end in CRLF as well: find would otherwise
  // return npos, and npos + 2 wraps round to 1, so the walk would begin again near the start. A
  // line that does not begin with '#' is taken as a point, so the text may hold no comment or
  // blank lines.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.starts_with('#')) {
      // Kept whole, without its CRLF, so the twins state the same unit, format and reference value
      // as the original, and their numbers keep the same meaning.
      optionLine = line;
      continue;
    }
    std::vector<std::string> numbers;
    std::size_t from = 0;
    // NextListWord moves `from` past the word it returns, and an empty word ends the loop. The
    // words are views, so they are copied into strings here; `line` is gone after this pass, while
    // the points are used until the twins are built.
    for (std::string_view word; !(word = NextListWord(line, from)).empty();) numbers.emplace_back(word);
    points.push_back(numbers);
  }
  // The points with the numbers at these places of each, a point's second half on a line of
  // its own when `split`.
  const auto lines = [&points](std::vector<int> places, bool split = false) {
    std::string data;
    for (const auto& point : points) {
      for (std::size_t k = 0; k < places.size(); ++k) {
        // Place 0 is the frequency and the pairs follow, so a break before place 5 leaves the
        // frequency and two pairs on the first line and puts the other two pairs on an indented
        // second line. Without `split` a point stays on one line.
        if (k > 0) data += split && k == 5 ? "\r\n  " : " ";
        data += point[static_cast<std::size_t>(places[k])];
      }
      data += "\r\n";
    }
    return data;
  };
  // The part the twins have in common. The frequency count is taken from the points that were
  // read, so it stays right if the fixture above gets more of them. Each line ends in CRLF, so a
  // twin can go straight on with its next keyword.
  const std::string head = "! Touchstone 2.0 twin of fixture.s2p\r\n[Version] 2.0\r\n" + optionLine +
                           "\r\n[Number of Ports] 2\r\n[Number of Frequencies] " + std::to_string(points.size()) +
                           "\r\n";
  // Places within a point: 0 is the frequency, 1 and 2 are S11, 3 and 4 S21, 5 and 6 S12, 7 and 8
  // S22. The second order puts 5 and 6 ahead of 3 and 4, so S12 comes before S21, as the 12_21
  // keyword in its twin says.
  const std::vector<int> order21 = {0, 1, 2, 3, 4, 5, 6, 7, 8}, order12 = {0, 1, 2, 5, 6, 3, 4, 7, 8};
  const std::string noise = "[Number of Noise Frequencies] 2\r\n";
  // Two rows of five numbers, to agree with the count of 2 in `noise`. Their frequencies are the
  // texts of the first and last network points, so they rise and are in the unit of the option
  // line.
  const std::string noiseData = "[Noise Data]\r\n" + points.front()[0] + " 2.5 0.5 45 0.2\r\n" +
                                points.back()[0] + " 2.6 0.4 50 0.2\r\n";
  const std::pair<const char*, std::string> twins[] = {
      {"fixture-v2-21_12.ts", head + "[Two-Port Data Order] 21_12\r\n[Network Data]\r\n" + lines(order21) + "[End]\r\n"},
      {"fixture-v2-12_21.ts",
       head + "[Two-Port Data Order] 12_21\r\n[Network Data]\r\n" + lines(order12, true) + "[End]\r\n"},
      // Its S12 equals its S21: the lower triangle is S11, S21, S22.
      {"fixture-v2-lower.ts", head + "[Two-Port Data Order] 12_21\r\n[Matrix Format] Lower\r\n[Network Data]\r\n" +
                                  lines({0, 1, 2, 3, 4, 7, 8}) + "[End]\r\n"},
      {"fixture-v2-noise.ts", head + "[Two-Port Data Order] 21_12\r\n" + noise + "[Reference] 50\r\n[Network Data]\r\n" +
                                  lines(order21) + noiseData + "[End]\r\n"},
  };
  // Each must read as its twin does, or it seeds nothing of the 2.0 reader.
  TFixtParam expected;
  expected.LoadFromBytes(text, "fixture.s2p");
  for (const auto& [name, bytes] : twins) {
    TFixtParam twin;
    std::string why;
    // The doubles are compared exactly. This works because the twins carry the original's digits
    // and not rounded copies, so equal texts must give equal values. A load fault is tested first,
    // and `why` then holds what the reader had to say about it.
    if (twin.LoadFromBytes(bytes, name, &why) != TFixtFileFault::None || twin.Frequencies != expected.Frequencies ||
        twin.S11 != expected.S11 || twin.S21 != expected.S21 || twin.S12 != expected.S12 || twin.S22 != expected.S22) {
      std::fprintf(stderr, "%s does not read as fixture.s2p: %s\n", name, why.c_str());
      // Ends the run with a failure status before this twin is saved; the twins before it are
      // already in the corpus, and the writers after this one do not run.
      std::exit(1);
    }
    SaveFileBytes(SeedPath("FixtParam", name), bytes);
  }
}

// Builds one limit line step by step and saves it at three stages: after two segments, after four,
// and with the state keys added. The order of the steps decides what each file holds.
void WriteLimitSeeds() {
  TLimitLine line(nullptr);
  const struct {
    TLimitType Type;
    // The segments are chosen for their shapes: two that meet at 2.5e9, one that spans both of
    // them with a very small and a large response, and one with a negative start and a type made
    // from the plain number 7.
    double Beg, End, ResponseBeg, ResponseEnd;
  } segments[] = {{TLimitType::Min, 1e9, 2.5e9, -10.5, -20},
                  {TLimitType::Max, 2.5e9, 3e9, 0.1, 0.7},
                  {TLimitType::Off, 300e3, 8.5e9, 1.25e-7, -3e5},
                  {static_cast<TLimitType>(7), -10, 20, 0, 0}};
  for (const auto& s : segments) {
    const int i = AppendLimitSegment(line, s.Type, s.Beg, s.End, s.ResponseBeg, s.ResponseEnd);
    // AppendLimitSegment returns the index of the new segment, so 1 means that two are in place.
    // The loop then goes on with the same line, and the four-segment file begins with the same
    // two.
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

// Follows the same stages as the limit lines: two bands, four bands, then the four with the
// display settings. Among the bands are one around zero, one whose end is 1e300 and one whose type
// is made from the plain number 9.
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
    const int i = AppendRippleBand(ripple, b.Type, b.Beg, b.End, b.Value);
    // Index 1 is the second band, so this file is saved while the other two are still to come.
    if (i == 1) ripple.SaveToFile(SeedPath("RippleLimit", "two-bands.rlm"));
  }
  ripple.SaveToFile(SeedPath("RippleLimit", "four-bands.rlm"));
  // Set after the two plain files are saved, so these settings reach just the state file. It is
  // written under the section name of an ordinary ripple file, so both ways of reading find their
  // keys in it.
  ripple.SetShowLimit(true);
  ripple.SetShowBand(3);
  ripple.SetShowValue(TRippleValueDisplay::Mar);
  TFastIni state(SeedPath("RippleLimit", "state-keys.rlm"), TIniOpen::Replace);
  ripple.SaveToIni(state, TRippleLimit::FileSection);
  state.UpdateFile();
}

// Segment tables as the range saves them: three segments with their own powers, bandwidths
// and delays listed, a full table of one-point segments, and only the list flags.
void WriteSegmentSeeds() {
  // The instrument has to be in the application context before the first range is created, and it
  // stays there until the last of the three ranges is gone. Each range is created without a
  // parent, so its TOwned holder is what frees it at the end of the block.
  InstallFuzzInstrument();
  {
    TOwned<TFuzzRange> range(CreateFObject<TFuzzRange>(nullptr));
    range->SetSweepType(TSweepType::Segment);
    range->SetListPower(true);
    range->SetListIFBW(true);
    range->SetListDelay(true);
    range->SetSegmCenterPriority(true);
    // A new range already has one segment, so two inserts make the three that are filled below.
    range->InsertSegment(0);
    range->InsertSegment(1);
    // Start and stop in turn, so segment i uses places 2i and 2i + 1: 1e6 to 1.5e9, 1.5e9 to
    // 2.25e9, and 2.5e9 to 3e9. The first two touch, and there is a gap before the third.
    const double edges[] = {1e6, 1.5e9, 1.5e9, 2.25e9, 2.5e9, 3e9};
    // From the last segment down: each is bounded by the start of the next.
    for (int i = 2; i >= 0; --i) {
      range->SetSegmentStop(i, edges[2 * i + 1]);
      range->SetSegmentStart(i, edges[2 * i]);
      // The other columns also change from row to row, so a swapped row or column shows up in the
      // file: 11, 51 and 91 points, powers of -20, -12.65 and -5.3, bandwidths of 30, 300 and
      // 3000, and delays of 0, 0.00125 and 0.0025.
      range->SetSegmentPoints(i, 11 + 40 * i);
      range->SetSegmentPower(i, -20 + 7.35 * i);
      range->SetSegmentIFBW(i, 30 * std::pow(10, i));
      range->SetSegmentDelay(i, 0.00125 * i);
    }
    range->SaveSegmentTableToFile(SeedPath("SegmentTable", "three-segments.seg"));
  }
  {
    TOwned<TFuzzRange> range(CreateFObject<TFuzzRange>(nullptr));
    // Nine inserts next to the segment that is there from the start make ten. The loop below then
    // runs from index 9 down to 0, for the same reason as in the first table, and gives starts
    // from 1e6 to 1.9e6.
    for (int i = 0; i < 9; ++i) range->InsertSegment(i);
    for (int i = 9; i >= 0; --i) {
      range->SetSegmentPoints(i, 1);
      range->SetSegmentStart(i, 1e6 + 1e5 * i);
    }
    range->SaveSegmentTableToFile(SeedPath("SegmentTable", "one-point-segments.seg"));
  }
  {
    TOwned<TFuzzRange> range(CreateFObject<TFuzzRange>(nullptr));
    // Nothing but this flag is changed, so the saved table has the range's initial segment and one
    // extra column switched on.
    range->SetListIFBW(true);
    range->SaveSegmentTableToFile(SeedPath("SegmentTable", "flags-only.seg"));
  }
  TAppContext::Instance().Reset();
}

// The header's save time would make the committed seeds differ on every run: pin it.
void FixDateLine(const std::string& path) {
  std::optional<std::string> text = ReadFileBytes(path);
  if (!text) return;
  static const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
  SaveFileBytes(path, std::regex_replace(*text, stamp, "2026-01-01 00:00:00",
                                         std::regex_constants::format_first_only));
}

// Two-port exports in each number format from a sweep whose values span from zero to well
// above one.
void WriteTouchstoneSeeds() {
  InstallFuzzInstrument();
  {
    TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
    range->SetSystemCorrection(false);
    // The sweep settings are made between BeginUpdate and EndUpdate so that they are applied as
    // one change. The points are filled after EndUpdate, when Count() reflects the new sweep.
    range->BeginUpdate();
    range->SetStartFrequency(1e6);
    range->SetStopFrequency(3e9);
    range->SetPoints(5);
    range->EndUpdate();
    for (int j = 0; j < range->Count(); ++j) {
      TScanPoint& p = *range->ScanPoint(j);
      // The values are chosen for the three formats. S11 falls from 0.9 to 0.18, S12 reaches -6 +
      // 0.25i at the last point, and S21 at j = 0 and S22 at j = 2 are exactly zero, a magnitude
      // with no finite decibel value, so the DB export has to deal with it.
      p.S11 = TComplex::Polar(0.9 / (j + 1), j);
      p.S21 = TComplex::Polar(1e-3 * j, -2.0 * j);
      p.S12 = TComplex(-1.5 * j, 0.25);
      p.S22 = j == 2 ? TComplex() : TComplex(1e-7, -3e-8 * j);
    }
    range->CurrentData = {1, 1, 1, 1};  // the points stand for a sweep of both ports
    // Indexed by the format constant itself, so the order of the names must follow the values of
    // RI, MA and DB, and these must lie between 0 and 2.
    const char* names[] = {"export-ri.s2p", "export-ma.s2p", "export-db.s2p"};
    for (std::uint8_t format : {TouchstoneFormat::RI, TouchstoneFormat::MA, TouchstoneFormat::DB}) {
      const std::string path = SeedPath("Touchstone", names[format]);
      range->SaveTouchstone(path, 1, format, 0);
      // Has to follow the export, since it rewrites the file that the export has just made.
      FixDateLine(path);
    }
  }
  TAppContext::Instance().Reset();
}

// A channel's state with every part: a calibrated sweep with data and fixture settings,
// and a segment sweep with the frequency offset on.
void WriteScanRangeStateSeeds() {
  InstallFuzzInstrument();
  // This folder has a fixed name, so one left behind by a broken run is used again. The data root
  // is moved there before the fixture file is written, because that file has to lie in the folder
  // where the range will look for it.
  const std::string scratch = (std::filesystem::temp_directory_path() / "kvezo-seeds-range").string();
  std::filesystem::create_directories(scratch);
  SetDataRoot(scratch);
  // The range loads this file further down by the bare name "fixt", so the two names must stay in
  // step. Its two points, at 0.5 and 3.5 GHz, enclose the sweep from 1 to 3 GHz, so each sweep
  // point lies between known values.
  WriteS2PFile(GetFixtureSimFolder(true) + "fixt.s2p", 50, {5e8, 3.5e9}, {{0.1, 0}, {0.1, 0}}, {{0.9, 0}, {0.9, 0}},
               {{0.9, 0}, {0.9, 0}}, {{0.1, 0}, {0.1, 0}});
  {
    TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
    range->BeginUpdate();
    range->SetStartFrequency(1e9);
    range->SetStopFrequency(3e9);
    range->SetPoints(3);
    range->SetIFBW(300);
    range->SetFixedPower(-5);
    range->EndUpdate();
    for (int path = 0; path < 4; ++path) {
      // The correction terms are built from the range's current sweep, so the sweep must be final
      // by now. Term1 gets the path in its real part and the point in its imaginary part, for
      // example 3 + 0.2i for path 2 and point 2, so a mixed-up path or point can be seen in the
      // file. SetCorrRange then takes over the ownership.
      TOwned<TCorrRange> terms = MakeOwned<TCorrRange>(TCalType::FullTwoPort, range->SweepView());
      for (int i = 0; i < terms->Count(); ++i) terms->Point(i).Term1 = TComplex(1.0 + path, 0.1 * i);
      range->SetCorrRange(path, std::move(terms));
    }
    TOwned<TRcvCorrRange> rcv = MakeOwned<TRcvCorrRange>();
    // Two points at the ends of the sweep. CheckOrder runs once both are in and before the table
    // is handed to the range, after which `rcv` no longer owns it.
    for (double f : {1e9, 3e9}) rcv->CreatePoint(f);
    rcv->CheckOrder();
    range->SetRcvCorrRange(0, std::move(rcv));
    range->SetZConvEnabled(true);
    range->SetZConvValue(1, 75);
    range->LoadDeembFile(0, "fixt");
    range->SetDeembEnabled(0, true);
    range->SetPortExtensionsEnabled(true);
    range->SetPortExtension(1, 1e-10);
    range->SetExtSelectPort(1);
    range->SetExtLoss1Enabled(true);
    range->SetExtLoss1(0.5);
    // The data goes in last, with the number of points settled. S21 pairs a tiny number with one
    // of nine digits, so the saved data shows both a small exponent and a long fraction.
    for (int i = 0; i < range->Count(); ++i) {
      range->ScanPoint(i)->S11 = TComplex(0.1 * i, -0.2);
      range->ScanPoint(i)->S21 = TComplex(1e-7, 0.123456789);
    }
    TFastIni ini(SeedPath("ScanRangeState", "calibrated.sta"), TIniOpen::Replace);
    range->SaveToIni(&ini, "Channel0", 3);
    ini.UpdateFile();
  }
  {
    TOwned<TScanRange> range(CreateFObject<TScanRange>(nullptr));
    range->BeginUpdate();
    range->SetSweepType(TSweepType::Segment);
    range->SetListPower(true);
    // One insert makes two segments. Segment 0 keeps its initial values and just segment 1 is
    // changed, so the file holds a default row beside a configured one.
    range->InsertSegment(0);
    range->SetSegmentStart(1, 2e9);
    range->SetSegmentPoints(1, 4);
    range->SetSegmentPower(1, -12.5);
    range->SetFOMState(true);
    // The multiplier and divider go to index 1 and the offset to index 0, so both entries differ
    // from their initial state, and the ratio of 2 to 3 is not a whole number.
    range->SetFOMMultiplier(1, 2);
    range->SetFOMDivider(1, 3);
    range->SetFOMOffset(0, 1e6);
    range->SetAverageEnabled(true);
    range->SetAverageFactor(16);
    range->EndUpdate();
    TFastIni ini(SeedPath("ScanRangeState", "segments.sta"), TIniOpen::Replace);
    range->SaveToIni(&ini, "Channel0", 3);
    ini.UpdateFile();
  }
  TAppContext::Instance().Reset();
  std::filesystem::remove_all(scratch);
}

// Firmware images have no saver in the program: they are written here in their formats,
// small and valid.
std::string HexByte(unsigned byte) {
  static const char* digits = "0123456789ABCDEF";
  return {digits[(byte >> 4) & 15], digits[byte & 15]};
}

// Builds one record: count, address, type, data and checksum. The checksum makes the bytes of the
// record add up to zero modulo 256. For four bytes 1 to 4 at address 0 the sum is 4 + 10 = 0x0E,
// so the line is :0400000001020304F2. The count has two digits, so at most 255 bytes fit.
std::string IntelHexRecord(unsigned address, unsigned type, const std::vector<unsigned>& bytes) {
  // The address is added whole beside its high byte. That does no harm, since just the lowest
  // eight bits of the sum are used in the end and the upper part of the address falls away.
  unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + address + type;
  std::string line = ":" + HexByte(static_cast<unsigned>(bytes.size())) + HexByte(address >> 8) + HexByte(address) +
                     HexByte(type);
  for (unsigned b : bytes) {
    line += HexByte(b);
    sum += b;
  }
  // When the low byte of the sum is zero the difference is 0x100, which HexByte shortens to the
  // right result, "00".
  return line + HexByte(0x100 - (sum & 0xFF)) + "\r\n";
}

void WriteFirmwareSeeds() {
  // Three data records with gaps between their addresses, then the closing record of type 1
  // without data, which comes out as :00000001FF.
  SaveFileBytes(SeedPath("FirmwareLoaders", "controller.hex"),
                IntelHexRecord(0, 0, {1, 2, 3, 4}) + IntelHexRecord(0x10, 0, {0xAA, 0xBB}) +
                    IntelHexRecord(0x1F00, 0, {0x90, 0xE6, 0x00, 0x74, 0x01}) + IntelHexRecord(0, 1, {}));
  // Boot records: two header lines; per record flag, a spare byte, address (4 bytes),
  // word count (2 bytes) and the words unless flag bit 2 says they are zero; least
  // significant bytes first; flag bit 1 marks the last record.
  std::string records = "HEADER\r\n00\r\n";
  struct TRecord {
    unsigned Flag, Address;
    std::vector<std::uint32_t> Words;
  };
  // The words of a record are used for its count even when they are not written. The third record
  // has flag 5, which includes the bit for zero words, so its 7 stays out of the file and just the
  // count of 1 is there. The last record has a lower address than the two before it.
  const TRecord list[] = {{0, 0x100, {0x11223344, 0x55667788, 0x99AABBCC}}, {4, 0x200, {0, 0}},
                          {5, 0x300, {7}}, {2, 0x180, {0xCAFEF00D}}};
  for (const TRecord& r : list) {
    records += HexByte(r.Flag) + "\r\n" + HexByte(0x5A) + "\r\n";
    // One byte to a line, lowest first: address 0x100 becomes 00, 01, 00, 00, and the word
    // 0x11223344 below becomes 44, 33, 22, 11.
    for (int i = 0; i < 4; ++i) records += HexByte(r.Address >> (8 * i)) + "\r\n";
    const auto count = static_cast<unsigned>(r.Words.size());
    records += HexByte(count) + "\r\n" + HexByte(count >> 8) + "\r\n";
    if (r.Flag & 4) continue;
    for (std::uint32_t word : r.Words)
      for (int i = 0; i < 4; ++i) records += HexByte(word >> (8 * i)) + "\r\n";
  }
  SaveFileBytes(SeedPath("FirmwareLoaders", "boot-records.txt"), records);
  std::string program = "; DSP program\r\n@PA\r\n0000\r\nFFFFFF\r\n";
  // Each line holds three bytes made from the line's number by different factors, so the lines and
  // the bytes within them can be told apart; word 23 gives 1745A1. With the FFFFFF line the first
  // section has 24 words, and a second section with one word follows.
  for (unsigned word = 1; word <= 23; ++word) program += HexByte(word) + HexByte(word * 3) + HexByte(word * 7) + "\r\n";
  program += "#\r\n@PA\r\n0100\r\nABCDEF\r\n#\r\n";
  SaveFileBytes(SeedPath("FirmwareLoaders", "hex-program.txt"), program);
  std::string stream;
  // HexByte keeps the low byte of the product, so the values wrap: byte 7 gives 259 and is written
  // 0x03. As 37 is odd, the 40 values are all different.
  for (unsigned byte = 0; byte < 40; ++byte) stream += "0x" + HexByte(byte * 37) + "\r\n";
  SaveFileBytes(SeedPath("FirmwareLoaders", "boot-stream.txt"), stream);
}

// Whole channels as the state saver writes them: a fresh one; one with three traces,
// their markers, a stored memory, a limit line and a ripple limit; one with calibration
// selections and both loss tables on a segment sweep.
void WriteChannelStateSeeds() {
  // Both installs come before the first channel, since a channel is built on the instrument and on
  // the factory for its calibration data. The third block relies on this when it reaches through
  // CalDataOf.
  InstallFuzzInstrument();
  InstallCalDataFactory();
  const auto save = [](TChannel& channel, const char* name) {
    TFastIni ini(SeedPath("ChannelState", name), TIniOpen::Replace);
    channel.SaveToIni(&ini, "Channel0", 3);
    ini.UpdateFile();
  };
  // Declared ahead of the blocks because each channel gets its address; it must live until the
  // last of them is destroyed.
  TQuietView view;
  {
    TOwned<TChannel> channel = MakeOwned<TChannel>(&view);
    save(*channel, "fresh.sta");
  }
  {
    TOwned<TChannel> channel = MakeOwned<TChannel>(&view);
    // The number of points and the number of traces are set first: traces 1 and 2 are used below,
    // and the stored memory takes its length from the data at that time.
    channel->Range->SetPoints(11);
    channel->SetTraceCount(3);
    channel->SetMarkersCoupled(false);
    channel->SetActiveTrace(1);
    TTrace* s11 = channel->Trace(0);
    s11->SetFormatType(TFormatType::SmithLin);
    s11->Markers->Marker(0)->SetEnabled(true);
    s11->Markers->Marker(0)->SetPosition(0.3);
    s11->Markers->Marker(TMarkers::ReferenceMarker)->SetEnabled(true);
    TTrace* s21 = channel->Trace(1);
    s21->StoreDataToMemory();
    // StoreDataToMemory gives the memory its length, and the loop then replaces the values with
    // fixed ones. The seed so depends on numbers written here and not on what a new sweep happens
    // to contain.
    for (std::size_t i = 0; i < s21->Memory.size(); ++i) s21->Memory[i] = TComplex(0.5, -0.01 * static_cast<double>(i));
    s21->SetDataMath(TDataMath::Div);
    s21->SetScaleDiv(2.5);
    s21->LimitLine->InsertSegment(0);
    s21->LimitLine->SetType(0, TLimitType::Max);
    s21->LimitLine->SetStimulusBeg(0, 1e9);
    s21->LimitLine->SetStimulusEnd(0, 2e9);
    s21->LimitLine->SetResponseBeg(0, 0.5);
    s21->SetLimitTest(true);
    TTrace* b = channel->Trace(2);
    b->SetParameter(MeasParam::B);
    b->SetSPort(1);
    b->RippleLimit->InsertBand(0);
    b->RippleLimit->SetStimulusBeg(0, 1.5e9);
    b->RippleLimit->SetStimulusEnd(0, 2.5e9);
    b->RippleLimit->SetValue(0, 0.25);
    b->SetRippleLimitTest(true);
    save(*channel, "traces.sta");
  }
  {
    TOwned<TChannel> channel = MakeOwned<TChannel>(&view);
    TScanRange& range = *channel->Range;
    range.SetSweepType(TSweepType::Segment);
    TCalData& data = CalDataOf(*channel->CalData);
    data.SetPortRefl(1);
    data.SetVMCLOFrequency(2.5e9);
    data.SetVMCSetupOption(false);
    data.SetRcvSourcePort(0);
    // Port 0 gets two rows and port 1 three, with frequencies shifted by 1e8, so the tables cannot
    // be taken for one another: 1e9 and 2e9 against 1.1e9, 2.1e9 and 3.1e9. The tables start
    // empty, so the row inserted at i is the row that is filled.
    for (int port = 0; port < 2; ++port) {
      TLossCompen& table = *data.LossCompen[port];
      for (int i = 0; i <= port + 1; ++i) {
        table.InsertPoint(i);
        table.SetFrequency(i, 1e9 * (i + 1) + 1e8 * port);
        table.SetLoss(i, -0.5 * (i + port) - 1e-3);
      }
    }
    save(*channel, "calibration.sta");
  }
  TAppContext::Instance().Reset();
}


// The shipped language table as committed (UTF-8) and in code page 1251, and a small one
// with doubled quotes, unquoted sides and a line without "=".
void WriteLanguageTableSeeds() {
  TAppContext::Instance().Install(std::make_unique<TResourceTable>(KvezoResources()));
  // The bytes are copied into a string of its own, because the table they come from is dropped on
  // the next line and the text is needed for both files after that.
  const std::string table(TResourceFile("ENGLISH").Bytes());
  TAppContext::Instance().Reset();
  SaveFileBytes(SeedPath("LanguageTable", "english-utf8.txt"), table);
  SaveFileBytes(SeedPath("LanguageTable", "english-cp1251.txt"), Utf8ToCp1251(table));
  // Besides the cases named above, the text has an empty line, a line with nothing but "=" and, at
  // the end, a quote that is opened and not closed. In the first line each side has doubled quotes
  // within quotes, the last of them right before the closing one.
  SaveFileBytes(SeedPath("LanguageTable", "quotes.txt"),
                Utf8ToCp1251("\"\u0410 \"\"\u0411\"\"\"=\"A \"\"B\"\"\"\r\nplain=text\r\n\r\nno pair\r\n=\r\n\"open=\r\n"));
}

// Automation path calls as the shell writes them: a query, a put of each value kind and a
// method.
void WritePathTextSeeds() {
  // Each entry gives the path with its indices, the member, the kind of call and the arguments.
  // The values are picked for their text: a quote inside a string, an integer near the 32-bit
  // minimum, negative zero, 1e-300, and 1/3, which needs many digits. The method call has an empty
  // path.
  const TPathCall calls[] = {
      {{{"SENSe", {Variant(std::int32_t{1})}}, {"FREQuency", {}}}, "STARt", TMemberKind::Get, {}},
      {{{"SENSe", {Variant(std::int32_t{1})}}, {"FREQuency", {}}}, "STARt", TMemberKind::Put, {Variant(1.5e6)}},
      {{}, "ABORt", TMemberKind::Method, {}},
      {{{"SENSe", {Variant(std::int32_t{1})}}, {"CORRection", {}}, {"COEFficient", {}}},
       "DATA",
       TMemberKind::Put,
       {Variant("E\"R"), Variant(std::int32_t{1}), Variant(std::int32_t{-2147483647}),
        Variant(std::vector<double>{0.5, -0.0, 1e-300, 0.1})}},
      {{{"CALCulate", {Variant(std::int32_t{2})}}, {"SELected", {}}}, "DATA", TMemberKind::Put,
       {Variant(VariantArray{Variant("SOLT2"), Variant(std::int32_t{2}), Variant(1.0 / 3.0)})}},
  };
  int n = 0;
  for (const TPathCall& call : calls)
    SaveFileBytes(SeedPath("PathText", "call-" + std::to_string(++n) + ".txt"), FormatPathCall(call));
}

// Automation frames as the server and the client write them: the first byte picks the size
// of the pieces the target feeds.
void WriteAutomationFrameSeeds() {
  TPathCall call{{{"SENSe", {Variant(std::int32_t{1})}}, {"FREQuency", {}}}, "STARt", TMemberKind::Put,
                 {Variant(1.5e6)}};
  // The frames are appended to one string without anything between them, so the decoder has to
  // find each boundary from the frames themselves. The first reply has the number 7 of the call
  // before it; the second, 8, carries an error code with its texts and an array of mixed values.
  std::string session;
  AppendFrame(session, THelloFrame{AutomationProtocolVersion, TPeerRole::Bridge, "bridge"});
  AppendFrame(session, TWelcomeFrame{AutomationProtocolVersion, 1, 0});
  AppendFrame(session, TCallFrame{7, call});
  AppendFrame(session, TNotifyFrame{TNotifyKind::Status, 1, 0});
  AppendFrame(session, TReplyFrame{7, 0, Variant(std::vector<double>{0.5, -0.0}, -3), "", "", ""});
  AppendFrame(session, TReplyFrame{8, 0x80020009u,
                                   Variant(VariantArray{Variant("a"), Variant(true), Variant()}, 7),
                                   "Parameter error", "ISCPI", "Kvezo716.Application"});
  AppendFrame(session, TDescribeFrame{"ISCPI"});
  AppendFrame(session, TContractFrame{"IKvezo716"});
  SaveFileBytes(SeedPath("AutomationFrame", "session-whole.bin"), std::string(1, '\x10') + session);
  // Both files hold the same session behind a different first byte. The zero is made with the
  // count constructor because a plain literal "\x00" would be read as an empty string.
  SaveFileBytes(SeedPath("AutomationFrame", "session-bytes.bin"), std::string(1, '\x00') + session);
}

// Parameter texts of the SCPI parser's edge cases, each behind the five bytes that pick its
// slot (first byte: 0 numeric, 1 boolean, 2 choice, 3 MIN/MAX or number, 4 string, 5 list;
// plus 6 per further slot) and its units (default kind, then a mask of further kinds).
void WriteScpiParamsSeeds() {
  struct Seed {
    std::uint8_t Slot;
    std::uint8_t Unit;
    std::uint32_t Accepted;
    std::string Text;
  };
  // Bits 4 to 6, so the mask is 0x70 and lies wholly in the first of the three mask bytes written
  // below.
  constexpr std::uint32_t power = (1u << 4) | (1u << 5) | (1u << 6);
  // Several numbers go past a machine limit: 12345678901 does not fit in 32 bits and
  // 99999999999999999995 not in 64. The last row uses slots past the first six: 6 + 4 is the
  // second slot of the string kind, and 18 + 5 is the fourth slot of the list kind.
  const Seed seeds[] = {
      {0, 10, 0, "1.5GHZ"},         {0, 10, 0, "1.5 G H Z"},      {0, 10, 0, "1MAHZ"},
      {0, 11, 0, "10MS"},           {0, 11, 0, "7PS"},            {0, 3, 0, "1MOHM"},
      {0, 4, 0, "3MAW"},            {0, 11, 0, "5KHZ"},           {0, 0, 0, "-.5"},
      {0, 0, 0, "1 E 3"},           {0, 0, 0, "1E- 3"},           {0, 0, 0, "#H1F"},
      {0, 0, 0, "#B101"},           {0, 0, 0, "#Q17"},            {0, 0, 0, "-#H10"},
      {0, 0, 0, "12345678901"},     {0, 0, 0, "0.12345678901234"}, {0, 0, 0, "10E42"},
      {0, 0, 0, "1E-44"},           {0, 0, 0, "0E99"},            {0, 0, 0, "99999999999999999995"},
      {0, 0, 0, "12345E-47"},       {0, 0, 0, "4.2999999999999999E9"}, {0, 0, 0, "#HFFFFFFFF"},
      {1, 0, 0, "ON"},              {1, 0, 0, "off"},             {1, 0, 0, "-0.5"},
      {2, 0, 0, "mlog"},            {2, 0, 0, "MLOGARITHMIC"},    {2, 0, 0, "UPH"},
      {3, 6, power, "MIN"},         {3, 6, power, "0.001W"},      {3, 6, power, "-10DBW"},
      {4, 0, 0, "'it''s'"},         {4, 0, 0, "\"a;b\""},         {4, 0, 0, "'abc"},
      {5, 0, 0, "(1,2,3)"},         {5, 0, 0, "1:2,3"},           {5, 0, 0, "1,2,3:4,5"},
      {5, 0, 0, "(1,2"},            {5, 0, 0, " -1.5E3 , #H10 ,0.1"},
      {6 + 4, 0, 0, "'a,b' , \"c'd\""}, {18 + 5, 0, 0, "1, 2, 3, 4:5, 6"},
  };
  int index = 0;
  for (const Seed& seed : seeds) {
    std::string bytes;
    bytes += static_cast<char>(seed.Slot);
    bytes += static_cast<char>(seed.Unit);
    // The mask goes out lowest byte first, and just its lower 24 bits are written, so a unit bit
    // from 24 up would be lost. The MIN seed begins with the bytes 03 06 70 00 00, followed by its
    // text.
    bytes += static_cast<char>(seed.Accepted & 0xFF);
    bytes += static_cast<char>((seed.Accepted >> 8) & 0xFF);
    bytes += static_cast<char>((seed.Accepted >> 16) & 0xFF);
    bytes += seed.Text;
    SaveFileBytes(SeedPath("ScpiParams", "edge-" + std::to_string(index++) + ".txt"), bytes);
  }
}
}  // namespace

namespace {
// Whole program messages: every expansion of a row joined into one message per row, the
// header edge cases, block-shaped data, stray quotes, brackets and NUL bytes.
void WriteScpiParserSeeds() {
  for (const ScpiCommandRow& row : ScpiCommandTable) {
    std::string message;
    for (const ScpiExpansion& e : ScpiExpandRow(row)) {
      // The colon after the semicolon sends the parser back to the root of the command tree.
      // Without it the next expansion would be looked up below the node where the last one ended.
      if (!message.empty()) message += ";:";
      message += e.Text;
    }
    // The name uses the row's own index, so it stays with the row even if the table is put in
    // another order.
    SaveFileBytes(SeedPath("ScpiParser", "row-" + std::to_string(row.Index) + ".txt"), message);
  }
  using namespace std::string_literals;
  // The literals with the suffix s keep their NUL bytes, since the suffix passes on the full
  // length; "*CLS;*R\0ST;*WAI" would otherwise end after "*R". In "#6000016" the 6 announces six
  // digits, and these give a length of 16, once with nothing behind it.
  const std::string edges[] = {
      "SENS:FREQ:STAR 1E6;STOP 2E6",
      "SENS:FREQ:STAR 1;*OPC;STOP 2",
      "SENS:FREQ:STAR 1;:CALC:FORM MLOG;FORM?",
      "SENS:FREQ:STAR 1;SYST:ERR?",
      ";:SYST:ERR?",
      "sens1:freq:star 1e6;SENSE1:FREQUENCY:START 1E6;SENS:FREQU:STAR 1",
      "CALC:MARK:COUN 3;:CALC0:FORM MLOG",
      "CALC17:FORM MLOG",
      "CALC016:FORM MLOG;:CALC99999999999999999:FORM MLOG",
      "SENS:FREQ 1E6;:SENS:FREQ:FIX MAX;:CALC:MARK2:X 1E9",
      "SENS:FREQ:STAR 1,2",
      "SENS:FREQ:STAR",
      "SENS:SEGM:DATA 1,2,3,4,5,6",
      " ; ;;\t",
      "MMEM:STOR 'a;b';MMEM:STOR'a'",
      "*RST;BOGUS;*CLS",
      "CALC3:MARK2:FUNC:TYPE LPE;TRAC ON",
      "DISP:WIND2:TRAC3:Y:PDIV 10DB;RLEV -20",
      "SENS4:AVER:COUN 8;*OPC;:SENS4:SWE:POIN 51;TYPE LIN",
      "SOUR2:POW:LEV:IMM:AMPL -5;SLOP 0.5",
      "CALC2:PAR3:DEF S21;:CALC2:PAR3:SEL;FORM SMIT",
      "CALC:MARK:X 1,2",
      "DISP:WIND:TRAC:Y:PDIV 1HZ",
      "SENS2:CORR:IMP 75;:SERV:CHAN3:ACT?",
      "SENS:CORR:COEF ES,1,2,(1,2,3:4);COEF? ER,1,2",
      "MMEM:COPY \"it's\",'say \"\"hi\"\"'",
      "CALC:LIM:DATA #6000016",
      "CALC:LIM:DATA #6000016\x01\x02\x03\xff\xfe;\x00\x80\x7f,,((",
      "MMEM:STOR 'abc;*RST",
      "MMEM:STOR \"abc';*RST",
      "SENS:SEGM:DATA ((1,2),3)",
      "SENS:SEGM:DATA (1,2",
      "SENS:SEGM:DATA 1,2)",
      "[:SENS]:FREQ:STAR 1",
      "*CLS;*R\0ST;*WAI"s,
      "SENS:AVER:COUN 1;COUN 2\0;*CLS"s,
      "MMEM:STOR 'a\0b'"s,
      "\0;\0\0"s,
  };
  int index = 0;
  for (const std::string& edge : edges) SaveFileBytes(SeedPath("ScpiParser", "edge-" + std::to_string(index++) + ".txt"), edge);
}

// Scripts of the bridge's device core: two buffer sizes, then bus actions, as
// BridgeExecutor_fuzz.cpp reads them (0 a message with END, 1 without, 2 a read, 3 a poll,
// 4 a clear, 5 a trigger, 6 a remote/local change, 7 and 8 deliveries, 9 a summary, 10 a
// failing operation, 11 a return to local). A handler or a waiting call reads its
// behaviour from the bytes that follow the delivery that runs it.
class BridgeScript {
 public:
  BridgeScript(std::uint8_t input, std::uint8_t output) : Bytes{static_cast<char>(input), static_cast<char>(output)} {}
  // Adds the action, the length and the text; Message("*CLS") gives 00 04 and the four letters.
  // The length is a single byte, so a text may have at most 255 characters: a longer one would
  // wrap the length, and the rest of the text would be taken for actions.
  BridgeScript& Message(const std::string& text, bool end = true) {
    Bytes += static_cast<char>(end ? 0 : 1);
    Bytes += static_cast<char>(text.size());
    Bytes += text;
    return *this;
  }
  // Adds raw bytes, each cut to eight bits. Nothing checks that an action has the arguments it
  // needs, so the caller must list them in full, or the bytes that follow are read as those
  // arguments.
  BridgeScript& Op(std::initializer_list<int> bytes) {
    for (int b : bytes) Bytes += static_cast<char>(b);
    return *this;
  }
  BridgeScript& Deliver() { return Op({8}); }
  // A read is followed by a delivery, so that the core gets to act on it before the next action of
  // the script.
  BridgeScript& Read() { return Op({2, 8}); }
  std::string Bytes;
};

void WriteBridgeExecutorSeeds() {
  // The pair of sizes is part of a case: "overlong" has an input size of 10 for a message of 21
  // characters, and "handlers" has an output size of 40 for three queries in one message. Bytes
  // listed after an 8 within one Op are there for the handler or the waiting call that this
  // delivery runs.
  const std::vector<std::pair<std::string, BridgeScript>> scripts = {
      {"status", BridgeScript(100, 150).Message("*ESE 8;*SRE 48;*ESE?;*SRE?;*OPC?").Deliver().Read()
                     .Message("*ESE 16;*SRE 32;*RST").Deliver().Op({3}).Message("*STB?;*ESR?").Deliver().Read()},
      {"errors", BridgeScript(100, 150).Message("*FOO;SYST:ERR?").Deliver().Message("SYST:ERR?").Deliver().Read()},
      {"overlong", BridgeScript(10, 150).Message("*ESE 4;*SRE 16;*ESE 1").Deliver().Message("*ESE?").Deliver()
                       .Read()},
      {"unterminated", BridgeScript(100, 150).Message("*ESE 4;*ESE?", false).Deliver().Read().Read()},
      {"trigger", BridgeScript(100, 150).Message("*ESE 4", false).Deliver().Op({5, 8, 5, 8})},
      {"interrupted", BridgeScript(100, 150).Message("*OPC?").Deliver().Message("*CLS").Deliver()},
      {"clear", BridgeScript(100, 150).Message("*OPC?").Deliver().Op({4, 8}).Message("*SRE?").Deliver().Read()},
      {"remote", BridgeScript(100, 150).Op({6, 0, 6, 2, 6, 1, 6, 3, 8}).Message("SYST:LOC").Deliver()},
      {"cls-waits", BridgeScript(100, 150).Message("*CLS;*ESE 4").Op({8, 3, 6, 0, 2, 9, 1, 0})},
      {"handlers", BridgeScript(100, 40).Message("*IDN?;*IDN?;CALC:DATA:FDAT?").Op({8, 2, 60, 4, 10, 1})
                       .Read()},
      {"handler-waits", BridgeScript(100, 150).Message("*RST;*OPC?").Op({8, 8, 2, 6, 1, 9, 1, 1, 0}).Read()},
      {"formats", BridgeScript(100, 150).Message("FORM:DATA REAL32;BORD SWAP;DATA?;BORD?").Deliver().Read()},
      {"transfer", BridgeScript(120, 150).Message("MMEM:TRAN? '..\\x';MMEM:TRAN? 'x.bin';MMEM:TRAN? 'C:\\Data\\y.bin'").Deliver()},
      {"failing", BridgeScript(100, 150).Op({10, 1, 10, 7, 10, 3}).Message("*OPC?").Deliver().Read()},
      {"summaries", BridgeScript(100, 150).Message("*SRE 136").Deliver().Op({9, 1, 0, 3, 9, 1, 1, 3, 9, 0, 0})},
  };
  for (const auto& [name, script] : scripts) SaveFileBytes(SeedPath("BridgeExecutor", name + ".bin"), script.Bytes);
}

// One message per row of the remaining handler families, a script per family.
void WriteRemainingHandlerSeeds() {
  // The family becomes part of the file name and its messages make one script, run in the order
  // given. Many queries come right after the command that sets the same value, so that order is
  // worth keeping.
  const std::vector<std::pair<std::string, std::vector<std::string>>> families = {
      {"ripplelimit", {
          "CALC3:MARK:COUN -4",
          "CALC2:MARK:COUN?",
          "CALC2:MARK:FUNC:DOM:COUP ON",
          "CALC4:MARK:FUNC:DOM:COUP?",
          "CALC:MARK5:SET RLEVEL",
          "CALC:RLIM ON",
          "CALC:RLIM?",
          "CALC2:RLIM:DATA (1,0,3E9,4E9,0.25)",
          "CALC:RLIM:DATA?",
          "CALC:RLIM:DISP:LINE ON",
          "CALC2:RLIM:DISP:LINE?",
          "CALC:RLIM:DISP:SEL -1",
          "CALC:RLIM:DISP:SEL?",
          "CALC:RLIM:DISP:VAL MARGIN",
          "CALC:RLIM:DISP:VAL?",
          "CALC2:RLIM:FAIL?",
          "CALC:RLIM:REP?",
          "DISP:WIND2:Y:DIV -8",
          "DISP:WIND3:Y:DIV?",
          "STAT:QUES:RLIM?",
          "STAT:QUES:RLIM:COND?",
          "STAT:QUES:RLIM:ENAB 65536",
          "STAT:QUES:RLIM:ENAB?",
          "STAT:QUES:RLIM:NTR -1",
          "STAT:QUES:RLIM:NTR?",
          "STAT:QUES:RLIM:PTR -1",
          "STAT:QUES:RLIM:PTR?",
          "STAT:QUES:RLIM:CHAN3?",
          "STAT:QUES:RLIM:CHAN14:COND?",
          "STAT:QUES:RLIM:CHAN:ENAB -1",
          "STAT:QUES:RLIM:CHAN2:ENAB?",
          "STAT:QUES:RLIM:CHAN5:NTR -1",
          "STAT:QUES:RLIM:CHAN5:NTR?",
          "STAT:QUES:RLIM:CHAN16:PTR 7",
          "STAT:QUES:RLIM:CHAN12:PTR?",
      }},
      {"displayupdate", {
          "SENS3:SWE:POIN:TIME MIN",
          "SENS2:SWE:POIN:TIME?",
          "DISP:ENAB OFF",
          "DISP:ENAB?",
          "DISP:UPD",
          "DISP:FSIG ON",
          "DISP:FSIG?",
          "CALC2:CORR:EDEL:TIME 20",
          "CALC2:CORR:EDEL:TIME?",
          "CALC:CORR:OFFS:PHAS -400",
          "CALC3:CORR:OFFS:PHAS?",
          "SYST:BEEP:WARN:STAT OFF",
          "SYST:BEEP:WARN:STAT?",
          "SYST:BEEP:WARN:IMM",
          "SYST:BEEP:COMP:STAT ON",
          "SYST:BEEP:COMP:STAT?",
          "SYST:BEEP:COMP:IMM",
          "DISP:WIND:TRAC:ANN:MARK:POS:X 150",
          "DISP:WIND1:TRAC2:ANN:MARK:POS:X?",
          "DISP:WIND2:TRAC3:ANN:MARK:POS:Y 40",
          "DISP:WIND2:TRAC3:ANN:MARK:POS:Y?",
          "DISP:WIND:TRAC:MEM ON",
          "DISP:WIND:TRAC4:MEM?",
          "DISP:WIND:TRAC:STAT OFF",
          "DISP:WIND1:TRAC5:STAT?",
      }},
      {"gatefixture", {
          "CALC2:CONV:FUNC ZREFlection",
          "CALC:CONV:FUNC?",
          "CALC3:CONV ON",
          "CALC:CONV?",
          "CALC2:FILT:GATE:TIME:CENT 1.5NS",
          "CALC4:FILT:TIME:CENT?",
          "CALC2:FILT:GATE:TIME:SPAN 1.5NS",
          "CALC4:FILT:TIME:SPAN?",
          "CALC2:FILT:GATE:TIME:STAR 1.5NS",
          "CALC4:FILT:TIME:STAR?",
          "CALC2:FILT:GATE:TIME:STOP 1.5NS",
          "CALC4:FILT:TIME:STOP?",
          "CALC:FILT:TIME:SHAP MAXimum",
          "CALC:FILT:TIME:SHAP?",
          "CALC:FILT:GATE:TIME:STAT ON",
          "CALC:FILT:TIME:STAT?",
          "CALC:FILT:TIME BPASS",
          "CALC:FILT:TIME:TYPE?",
          "CALC2:FSIM:SEND:DEEM:PORT2:USER:FIL 'net''s.s2p'",
          "CALC:FSIM:SEND:DEEM:PORT2:USER:FIL?",
          "CALC3:FSIM:SEND:DEEM:PORT2:STAT ON",
          "CALC:FSIM:SEND:DEEM:PORT1:STAT?",
          "CALC2:FSIM:SEND:PMC:PORT2:USER:FIL 'net''s.s2p'",
          "CALC:FSIM:SEND:PMC:PORT2:USER:FIL?",
          "CALC3:FSIM:SEND:PMC:PORT2:STAT ON",
          "CALC:FSIM:SEND:PMC:PORT1:STAT?",
          "CALC2:FSIM:SEND:ZCON:STAT ON",
          "CALC:FSIM:SEND:ZCON:STAT?",
          "CALC:FSIM:SEND:ZCON:PORT2:Z0 75",
          "CALC4:FSIM:SEND:ZCON:PORT2:Z0?",
      }},
      {"analysis", {
          "CALC2:FUNC:DATA?",
          "CALC:FUNC:DOM:COUP ON",
          "CALC:FUNC:DOM:COUP?",
          "CALC:FUNC:DOM:STAR 1.5GHZ",
          "CALC3:FUNC:DOM:STAR?",
          "CALC:FUNC:DOM:STOP 1.5GHZ",
          "CALC3:FUNC:DOM:STOP?",
          "CALC:FUNC:DOM ON",
          "CALC:FUNC:DOM:STAT?",
          "CALC4:FUNC:EXEC",
          "CALC:FUNC:PEXC 3DB",
          "CALC:FUNC:PEXC?",
          "CALC:FUNC:TARG 3DB",
          "CALC:FUNC:TARG?",
          "CALC:FUNC:POIN?",
          "CALC:FUNC:PPOL POSitive",
          "CALC:FUNC:PPOL?",
          "CALC:FUNC:TTR POSitive",
          "CALC:FUNC:TTR?",
          "CALC:FUNC:TYPE PTPeak",
          "CALC:FUNC:TYPE?",
          "CALC:LIM:OFFS:AMPL -2.5DB",
          "CALC:LIM:OFFS:AMPL?",
          "CALC7:LIM:OFFS:MARK",
          "CALC:LIM:OFFS:STIM 1MHZ",
          "CALC:LIM:OFFS:STIM?",
          "CALC:LIM:REP:ALL?",
          "FORM:DATA REAL32;:FORM:BORD SWAP;:CALC:LIM:REP?",
          "CALC:LIM:REP:POIN?",
          "CALC2:MARK:BWID:TYPE BPASS",
          "CALC2:MARK:BWID:TYPE?",
          "CALC2:MARK:BWID:REF MAXIMUM",
          "CALC2:MARK:BWID:REF?",
          "CALC2:PAR3:SPOR 2",
          "CALC2:PAR3:SPOR?",
      }},
      {"timedomain", {
          "CALC2:TRAN:TIME:CENT 1.5NS",
          "CALC3:TRAN:TIME:CENT?",
          "CALC2:TRAN:TIME:IMP:WIDT 1.5NS",
          "CALC3:TRAN:TIME:IMP:WIDT?",
          "CALC2:TRAN:TIME:SPAN 1.5NS",
          "CALC3:TRAN:TIME:SPAN?",
          "CALC2:TRAN:TIME:STAR 1.5NS",
          "CALC3:TRAN:TIME:STAR?",
          "CALC2:TRAN:TIME:STEP:RTIM 1.5NS",
          "CALC3:TRAN:TIME:STEP:RTIM?",
          "CALC2:TRAN:TIME:STOP 1.5NS",
          "CALC3:TRAN:TIME:STOP?",
          "CALC:TRAN:TIME:KBES 6",
          "CALC:TRAN:TIME:KBES?",
          "CALC4:TRAN:TIME:LPFR",
          "CALC:TRAN:TIME:STAT ON",
          "CALC:TRAN:TIME:STAT?",
          "CALC:TRAN:TIME:STIM IMPULSE",
          "CALC:TRAN:TIME:STIM?",
          "CALC:TRAN:TIME BPASS",
          "CALC:TRAN:TIME?",
      }},
      {"serviceclock", {
          "SENS7:ROSC:SOUR INT",
          "SENS16:ROSC:SOUR?",
          "SERV:CHAN4:TRAC:ACT?",
          "SERV:CHAN:ACT?",
          "SERV:CHAN:COUN?",
          "SERV:CHAN:TRAC:COUN?",
          "SERV:PORT:COUN?",
          "SERV:SWE:FREQ:MAX?",
          "SERV:SWE:FREQ:MIN?",
          "SERV:SWE:POIN?",
          "SOUR2:POW:PORT2:CORR ON",
          "SOUR:POW:PORT2:CORR?",
          "SOUR3:POW:PORT2:CORR:COLL",
          "SYST:CORR OFF",
          "SYST:CORR:STAT?",
          "SYST:DATE 2026,12,13",
          "SYST:DATE?",
          "SYST:TIME 13,7,99999",
          "SYST:TIME?",
          "CALC2:MST:DOM ON",
          "CALC:MST:DOM:STAT?",
          "CALC:MST:DOM:MARK:STAR -2",
          "CALC3:MST:DOM:MARK:STAR?",
          "CALC:MST:DOM:MARK:STOP -2",
          "CALC3:MST:DOM:MARK:STOP?",
          "SOUR2:POW:SLOP:STAT ON",
          "SOUR:POW:LEV:SLOP:STAT?",
          "SOUR2:POW:PORT2:CORR:DATA 1,1E9,-0.5",
          "SOUR:POW:PORT2:CORR:DATA?",
      }},
      {"colourcopy", {
          "DISP:COL:BACK 255,0,-3",
          "DISP:COL:BACK?",
          "DISP:COL:GRAT (1,2,3)",
          "DISP:COL:GRAT?",
          "DISP:COL:RES",
          "DISP:COL:TRAC2:DATA 300,0,0",
          "DISP:COL:TRAC2:DATA?",
          "DISP:COL:TRAC16:MEM 1,2,3",
          "DISP:COL:TRAC3:MEM?",
          "DISP:IMAG NORM",
          "DISP:IMAG?",
          "DISP:WIND2:TITL:DATA 'Filter ''A'''",
          "DISP:WIND2:TITL:DATA?",
          "DISP:WIND3:TITL ON",
          "DISP:WIND3:TITL:STAT?",
          "DISP:WIND:X:SPAC LIN",
          "DISP:WIND:X:SPAC?",
          "HCOP",
          "HCOP:ABOR",
          "HCOP:DATE:STAM ON",
          "HCOP:DATE:STAM?",
          "HCOP:IMAG NORMAL",
          "HCOP:IMAG?",
          "HCOP:PAIN COL",
          "HCOP:PAIN?",
          "DISP:WIND2:ANN:MARK:ALIG NONE",
          "DISP:WIND:ANN:MARK:ALIG?",
          "DISP:WIND4:ANN:MARK:SING ON",
          "DISP:WIND4:ANN:MARK:SING?",
      }},
      {"memory", {
          "MMEM:COPY 'x.sta','y.sta'",
          "MMEM:DEL '../a''b.csv'",
          "MMEM:LOAD:CHAN A",
          "MMEM:STOR:CHAN A",
          "MMEM:STOR:CHAN:CLE",
          "MMEM:LOAD:CKIT4 'k.ckd'",
          "MMEM:LOAD:LIM 'l.lim'",
          "MMEM:LOAD:PLOS2 'p.csv'",
          "MMEM:LOAD:RLIM 'r.rlm'",
          "MMEM:LOAD:SEGM 's.seg'",
          "MMEM:MDIR 'sub'",
          "MMEM:STOR:CKIT 'k.ckd'",
          "MMEM:STOR:FDAT 'f.csv'",
          "MMEM:STOR:LIM 'l.lim'",
          "MMEM:STOR:PLOS3 'p.csv'",
          "MMEM:STOR:RLIM 'r.rlm'",
          "MMEM:STOR:SEGM 's.seg'",
          "MMEM:STOR:SNP 'd.s2p'",
          "MMEM:STOR:SNP:FORM RI",
          "MMEM:STOR:SNP:FORM?",
          "MMEM:STOR:SNP:TYPE:S1P 2",
          "MMEM:STOR:SNP:TYPE:S1P?",
          "MMEM:STOR:SNP:TYPE:S2P 2,1",
          "MMEM:STOR:SNP:TYPE:S2P?",
      }},
  };
  for (const auto& [name, messages] : families) {
    BridgeScript script(100, 150);
    // Each message gets a delivery and a read, whether it is a query or not, so the script also
    // reads after commands that ask for nothing. "DISP:UPD" becomes 00 08, the eight letters, then
    // 08 02 08. The messages are shorter than the input size of 100, so none of them overflows it.
    for (const std::string& message : messages) script.Message(message).Deliver().Read();
    // The prefix keeps these files apart from the hand-written scripts, which are saved in the
    // same folder.
    SaveFileBytes(SeedPath("BridgeExecutor", "rows-" + name + ".bin"), script.Bytes);
  }
}
// A session of VXI-11 calls as a client sends them: whole, and split into small fragments.
void WriteRpcDecoderSeeds() {
  // Runs `args` on a writer over an empty body and wraps the result as a call with program version
  // 1. A call without arguments passes a function that does nothing, which leaves the body empty.
  const auto call = [](std::uint32_t xid, std::uint32_t prog, std::uint32_t proc,
                       const std::function<void(XdrWriter&)>& args) {
    std::vector<std::uint8_t> body;
    XdrWriter w(body);
    args(w);
    return RpcCallRecord(xid, prog, 1, proc, body);
  };
  // The transaction numbers run from 1 to 11. The three program numbers are the core, abort and
  // interrupt channels of VXI-11; procedure 0 of the first call is the usual RPC null call. The
  // session is fixed in advance, so calls after the link is created name link 1 without waiting
  // for a reply.
  std::vector<std::vector<std::uint8_t>> records = {
      call(1, 0x0607AF, 0, [](XdrWriter&) {}),
      call(2, 0x0607AF, 10, [](XdrWriter& w) { w.Int32(1); w.Bool(false); w.Uint32(0); w.String("inst0"); }),
      call(3, 0x0607AF, 11, [](XdrWriter& w) { w.Int32(1); w.Uint32(1000); w.Uint32(0); w.Uint32(8); w.String("*IDN?\n"); }),
      call(4, 0x0607AF, 12, [](XdrWriter& w) { w.Int32(1); w.Uint32(1024); w.Uint32(1000); w.Uint32(0); w.Uint32(0x80); w.Uint32('\n'); }),
      call(5, 0x0607AF, 13, [](XdrWriter& w) { w.Int32(1); w.Uint32(0); w.Uint32(0); w.Uint32(1000); }),
      call(6, 0x0607AF, 18, [](XdrWriter& w) { w.Int32(1); w.Uint32(1); w.Uint32(500); }),
      call(7, 0x0607AF, 20, [](XdrWriter& w) { w.Int32(1); w.Bool(true); w.String("kvz-srq"); }),
      call(8, 0x0607AF, 22, [](XdrWriter& w) { w.Int32(1); w.Uint32(0); w.Uint32(1); w.Uint32(1); w.Int32(0x20000); w.Bool(true); w.Int32(1); w.String("a"); }),
      call(9, 0x0607AF, 25, [](XdrWriter& w) { w.Uint32(0x7F000001); w.Uint32(4000); w.Uint32(0x0607B1); w.Uint32(1); w.Uint32(0); }),
      call(10, 0x0607B0, 1, [](XdrWriter& w) { w.Int32(1); }),
      call(11, 0x0607B1, 30, [](XdrWriter& w) { w.String("kvz-srq"); }),
  };
  std::string whole, split;
  for (const auto& record : records) {
    std::vector<std::uint8_t> out;
    AppendRecord(out, record);
    whole.append(out.begin(), out.end());
    // The same record in fragments of five bytes.
    for (std::size_t offset = 0; offset < record.size(); offset += 5) {
      const std::size_t length = std::min<std::size_t>(5, record.size() - offset);
      // The header of a fragment: its length, with the top bit set on the last one of the record.
      // A record of 12 bytes would give pieces of 5, 5 and 2 with the headers 00000005, 00000005
      // and 80000002. If the bit were missing, the next record would be joined to this one.
      const std::uint32_t word = static_cast<std::uint32_t>(length) | (offset + length == record.size() ? 0x80000000u : 0);
      // Highest byte first, as record marking asks; the cast keeps the lowest eight bits of each
      // shift.
      for (int shift = 24; shift >= 0; shift -= 8) split.push_back(static_cast<char>(word >> shift));
      split.append(record.begin() + static_cast<std::ptrdiff_t>(offset),
                   record.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
  }
  // The byte in front is not part of the stream, so the first fragment header starts at the second
  // byte of the file. The same calls follow in both files, and just the framing differs.
  SaveFileBytes(SeedPath("RpcDecoder", "session-whole.bin"), std::string(1, '\x1c') + whole);
  SaveFileBytes(SeedPath("RpcDecoder", "session-bytes.bin"), std::string(1, '\x00') + split);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  // Must come before the first writer, because SeedPath reads it. The writers do not use each
  // other's files, so their order is free; two of them share the BridgeExecutor folder under
  // different names.
  Root = argv[1];
  WriteIniSeeds();
  WriteNumberSeeds();
  WriteResourceSeeds();
  WriteCalKitSeeds();
  WriteCalDataSeeds();
  WriteFixtureSeeds();
  WriteLimitSeeds();
  WriteRippleSeeds();
  WriteSegmentSeeds();
  WriteTouchstoneSeeds();
  WriteScanRangeStateSeeds();
  WriteFirmwareSeeds();
  WriteChannelStateSeeds();
  WriteLanguageTableSeeds();
  WritePathTextSeeds();
  WriteAutomationFrameSeeds();
  WriteScpiParamsSeeds();
  WriteScpiParserSeeds();
  WriteBridgeExecutorSeeds();
  WriteRemainingHandlerSeeds();
  WriteRpcDecoderSeeds();
  return 0;
}
