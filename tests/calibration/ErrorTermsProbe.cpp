// Puts standards an outside checker made through a channel's calibration data and the
// calibrator's solve, and the device it made through the installed terms. Numbers go in
// and out as locale-free shortest round-trip text, complex values as "re im".
//
//   error_terms_probe frequencies <points> <start> <stop> <factory kit>
//     stdout "f <frequency of every point>", then per kit slot (open0 open1 short0
//            short1 load0 load1 thru) "std <slot> <type C0 C1 C2 C3 L0 L1 L2 L3 delay
//            offsetZ0 loss arb>" of the factory kit.
//   error_terms_probe apply <points> <start> <stop>
//     stdin  "kit factory <index>" or "kit user" followed by seven lines "std <slot>
//            <fields as above>"; "systemz0 <ohms>"; "kind <kind> <port>"; lines
//            "vec <open|short|load|thrutrans|thrumatch|isolation> <index> <values>" for
//            the collected vectors; "dut <S11 S21 S12 S22 of every point>"; "end".
//            The vectors go into the calibration data, the kind is applied, then the
//            device values are stored as the replies of both source ports (R = 1).
//     stdout "error <code>" when applying failed; "path <k> <type> <isol> <terms 1..3
//            of every point>" or "path <k> none" for the four paths; "correction <0|1>";
//            "left <name> <index> <count>" for the twelve standard vectors; "dut
//            <corrected S11 S21 S12 S22 of every point>".
//   error_terms_probe sweep <points> <start> <stop>
//     stdin  the kit and system impedance as for apply; lines "standard
//            <open|short|load|thru|isolation> <S11 S21 S12 S22 of every point>": what the
//            instrument shows with that standard on both ports; "dut <values>"; "end".
//            A fake instrument answers each point with those values; each standard and
//            the device are swept once, the standards copied into the calibration data
//            where the calibrator stores them, the full two-port kind applied, and the
//            device swept again.
//     stdout the paths as for apply, then "dut <corrected values of the last sweep>".
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/Calibrator.h"
#include "core/Errors.h"
#include "core/FloatText.h"
#include "tests/calibration/CalStdProbeText.h"
#include "tests/support/CalSweepHarness.h"
#include "tests/support/ProbeText.h"

namespace {

using Probe::Fail;
using Probe::ReadNumbers;
using Probe::Text;

const char* const Slots[] = {"open0", "open1", "short0", "short1", "load0", "load1", "thru"};

TComplexes ComplexValues(const std::vector<double>& v) {
  if (v.size() % 2) Fail("odd count of numbers");
  TComplexes out;
  for (std::size_t i = 0; i < v.size(); i += 2) out.emplace_back(v[i], v[i + 1]);
  return out;
}

std::vector<TSParams> PointValues(const std::vector<double>& v, int points) {
  const TComplexes z = ComplexValues(v);
  if (z.size() != 4 * static_cast<std::size_t>(points)) Fail("four values per point expected");
  std::vector<TSParams> out(static_cast<std::size_t>(points));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {z[4 * i], z[4 * i + 1], z[4 * i + 2], z[4 * i + 3]};
  return out;
}

const TCalStd* SlotStd(const TCalKit& kit, int slot) {
  const int port = slot % 2;
  return slot < 2 ? kit.GetOpenStd(port) : slot < 4 ? kit.GetShortStd(port) : slot < 6 ? kit.GetLoadStd(port)
                                                                                       : kit.GetThruStd();
}

// Slot 6 of the store becomes the user's kit: one standard per slot, each assigned to its
// own port (the thru to the thru slot).
void MakeUserKit(TCalSweepHarness& bench, const std::map<std::string, std::vector<double>>& stds) {
  constexpr int UserSlot = 6;
  TCalKit* kit = bench.Kits->GetKit(UserSlot);
  for (int slot = 0; slot < 7; ++slot) {
    const auto found = stds.find(Slots[slot]);
    if (found == stds.end() || found->second.size() != 13) Fail(std::string("user kit lacks ") + Slots[slot]);
    const std::vector<double>& v = found->second;
    TCalStd* s = kit->AddStd();
    s->SetStdType(static_cast<TStdType>(static_cast<int>(v[0])));
    s->SetC0(v[1]), s->SetC1(v[2]), s->SetC2(v[3]), s->SetC3(v[4]);
    s->SetL0(v[5]), s->SetL1(v[6]), s->SetL2(v[7]), s->SetL3(v[8]);
    s->SetOffsetDelay(v[9]), s->SetOffsetZ0(v[10]), s->SetOffsetLoss(v[11]), s->SetArbImpedance(v[12]);
    kit->SetSelectedStd(kit->GetStdCount() - 1);
    kit->AssignSelectedStd(slot == 6 ? 0 : static_cast<std::uint8_t>(1 + slot % 2));
  }
  bench.Kits->SetActiveKitIndex(UserSlot);
}

struct TInput {
  std::map<std::string, std::vector<double>> UserStds;
  bool UserKit = false;
  int FactoryKit = 0;
  double SystemZ0 = 50;
  int Kind = -1;
  int Port = 0;
  std::vector<std::pair<std::string, std::pair<int, TComplexes>>> Vectors;
  std::vector<std::pair<std::string, std::vector<TSParams>>> Standards;
  std::vector<TSParams> Dut;
};

TInput ReadInput(int points) {
  TInput in;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    if (key == "end") return in;
    if (key == "kit") {
      std::string which;
      words >> which;
      in.UserKit = which == "user";
      if (!in.UserKit) words >> in.FactoryKit;
    } else if (key == "std") {
      std::string slot;
      words >> slot;
      in.UserStds[slot] = ReadNumbers(words);
    } else if (key == "systemz0") {
      words >> in.SystemZ0;
    } else if (key == "kind") {
      words >> in.Kind >> in.Port;
    } else if (key == "vec") {
      std::string name;
      int index = 0;
      words >> name >> index;
      in.Vectors.push_back({name, {index, ComplexValues(ReadNumbers(words))}});
    } else if (key == "standard") {
      std::string name;
      words >> name;
      in.Standards.push_back({name, PointValues(ReadNumbers(words), points)});
    } else if (key == "dut") {
      in.Dut = PointValues(ReadNumbers(words), points);
    } else {
      Fail("unknown line: " + key);
    }
  }
  Fail("input ends without \"end\"");
}

void SetUpKit(TCalSweepHarness& bench, const TInput& in) {
  if (in.UserKit) MakeUserKit(bench, in.UserStds);
  else bench.Kits->SetActiveKitIndex(in.FactoryKit);
  // After the kit: a new active kit may take the system impedance from its standards.
  bench.Kits->SystemZ0 = in.SystemZ0;
}

TComplexes& Vector(TCalData& data, const std::string& name, int index) {
  if (name == "open") return data.GetOpenData(index);
  if (name == "short") return data.GetShortData(index);
  if (name == "load") return data.GetLoadData(index);
  if (name == "thrutrans") return data.GetThruTransData(index);
  if (name == "thrumatch") return data.GetThruMatchData(index);
  if (name == "isolation") return data.GetIsolationData(index);
  Fail("unknown vector " + name);
}

void PrintPaths(const TScanRange& range) {
  for (int k = 0; k < 4; ++k) {
    const TCorrRange* path = range.CorrRange[static_cast<std::size_t>(k)].get();
    std::cout << "path " << k;
    if (!path) {
      std::cout << " none\n";
      continue;
    }
    std::cout << " " << static_cast<int>(path->Type) << " " << static_cast<int>(path->Isol);
    for (int i = 0; i < path->Count(); ++i) {
      const TCorrPoint& p = path->Point(i);
      std::cout << " " << Text(p.Term1) << " " << Text(p.Term2) << " " << Text(p.Term3);
    }
    std::cout << "\n";
  }
}

void PrintDut(const std::vector<TSParams>& values) {
  std::cout << "dut";
  for (const TSParams& s : values)
    for (const TComplex& z : s) std::cout << " " << Text(z);
  std::cout << "\n";
}

int Frequencies(int points, double start, double stop, int kitIndex) {
  TCalSweepHarness bench(points, start, stop);
  std::cout << "f";
  for (int i = 0; i < points; ++i) std::cout << " " << Text(bench.Range->ScanPoint(i)->Frequency);
  std::cout << "\n";
  const TCalKit& kit = *bench.Kits->GetKit(kitIndex);
  for (int slot = 0; slot < 7; ++slot) {
    const TCalStd* s = SlotStd(kit, slot);
    if (!s) Fail(std::string("the factory kit has no standard for ") + Slots[slot]);
    std::cout << "std " << Slots[slot] << " " << CalStdFieldsText(*s) << "\n";
  }
  return 0;
}

int Apply(int points, double start, double stop) {
  TCalSweepHarness bench(points, start, stop);
  const TInput in = ReadInput(points);
  SetUpKit(bench, in);
  TCalData& data = bench.Data(*bench.Channel);
  for (const auto& [name, vector] : in.Vectors) Vector(data, name, vector.first) = vector.second;
  TCalibrator calibrator;
  try {
    calibrator.ApplyCalibration(bench.Channel.get(), static_cast<TCalType>(in.Kind),
                                static_cast<std::uint8_t>(in.Port));
  } catch (const ECommandError& error) {
    std::cout << "error " << error.Code << "\n";
  }
  PrintPaths(*bench.Range);
  std::cout << "correction " << static_cast<int>(bench.Range->CorrectionEnabled) << "\n";
  for (const char* name : {"open", "short", "load", "thrutrans", "thrumatch", "isolation"})
    for (int index = 0; index < 2; ++index)
      std::cout << "left " << name << " " << index << " " << Vector(data, name, index).size() << "\n";
  if (!in.Dut.empty()) {
    const TComplex one(1.0);
    for (int port = 0; port < 2; ++port)
      for (int i = 0; i < points; ++i) {
        const TSParams& s = in.Dut[static_cast<std::size_t>(i)];
        bench.Range->StoreMeasuredPoint(port, i, port ? s[2] : s[0], port ? s[3] : s[1], one);
      }
    PrintDut(bench.Corrected());
  }
  return 0;
}

int Sweep(int points, double start, double stop) {
  TCalSweepHarness bench(points, start, stop);
  const TInput in = ReadInput(points);
  SetUpKit(bench, in);
  bench.Connect();
  TCalData& data = bench.Data(*bench.Channel);
  for (const auto& [name, values] : in.Standards) {
    bench.SetReplies(values);
    bench.SweepOnce();
    const std::vector<TSParams> s = bench.Corrected();
    // Where the calibrator stores a standard measured with port "both" (and, for the
    // reflection standards, the two single-port measurements of one sweep).
    auto store = [&](TComplexes& target, int parameter) {
      target.resize(s.size());
      for (std::size_t i = 0; i < s.size(); ++i) target[i] = s[i][static_cast<std::size_t>(parameter)];
    };
    if (name == "thru") {
      store(data.GetThruMatchData(0), 0), store(data.GetThruMatchData(1), 3);
      store(data.GetThruTransData(0), 1), store(data.GetThruTransData(1), 2);
    } else if (name == "isolation") {
      store(data.GetIsolationData(0), 1), store(data.GetIsolationData(1), 2);
    } else {
      store(Vector(data, name, 0), 0), store(Vector(data, name, 1), 3);
    }
  }
  bench.SetReplies(in.Dut);
  bench.SweepOnce();
  TCalibrator calibrator;
  calibrator.ApplyCalibration(bench.Channel.get(), TCalType::FullTwoPort, 2);
  bench.SweepOnce();
  PrintPaths(*bench.Range);
  PrintDut(bench.Corrected());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 5) Fail("usage: error_terms_probe frequencies|apply|sweep <points> <start> <stop> [kit]");
  double numbers[3] = {};
  for (int k = 0; k < 3; ++k)
    if (!TryParseFloat(argv[2 + k], numbers[k])) Fail(std::string("not a number: ") + argv[2 + k]);
  const int points = static_cast<int>(numbers[0]);
  try {
    if (mode == "frequencies" && argc > 5) return Frequencies(points, numbers[1], numbers[2], std::atoi(argv[5]));
    if (mode == "apply") return Apply(points, numbers[1], numbers[2]);
    if (mode == "sweep") return Sweep(points, numbers[1], numbers[2]);
  } catch (const std::exception& error) {
    Fail(error.what());
  }
  Fail("unknown mode " + mode);
}
