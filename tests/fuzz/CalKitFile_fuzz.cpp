// A calibration kit file on arbitrary bytes: load, check the slots, save and load again,
// then edit the kit down to nothing, checking the slots after every step. A load by name
// takes the input whole, as the plain load reads it, or refuses it and leaves the kit as
// it was, without an event; the saved file it takes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "calibration/CalKit.h"
#include "core/FileIO.h"
#include "core/TextCodec.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Every slot names a standard of its kind, or -1 only while the kit holds none.
void CheckSlots(const TCalKit& kit) {
  auto check = [&kit](int slot, TStdType kind) {
    bool any = false;
    for (int i = 0; i < kit.GetStdCount(); ++i) any = any || kit.GetStd(i)->StdType == kind;
    if (slot == -1) {
      FuzzCheck(!any, "an empty slot while the kit holds its kind");
    } else {
      const TCalStd* std = kit.GetStd(slot);
      FuzzCheck(std && std->StdType == kind, "a slot names no standard of its kind");
    }
  };
  for (int port = 0; port < 2; ++port) {
    check(kit.Open[port], stOpen);
    check(kit.Short[port], stShort);
    check(kit.Load[port], stLoad);
  }
  check(kit.Thru, stThru);
}

bool SameNumber(double a, double b) { return a == b || SameValue(a, b); }

// The second load against the first: numbers through the writer's 15 digits, labels
// through the file's code page (unless the saved bytes read as UTF-8, which a file
// without a mark cannot tell apart).
void CheckSameKit(const TCalKit& a, const TCalKit& b, bool compareLabels) {
  auto sameLabel = [compareLabels](const std::string& x, const std::string& y) {
    return !compareLabels || Cp1251ToUtf8(Utf8ToCp1251(x)) == y;
  };
  FuzzCheck(sameLabel(a.Label, b.Label), "kit label changed");
  FuzzCheck(a.GetStdCount() == b.GetStdCount(), "standard count changed");
  FuzzCheck(std::equal(a.Open, a.Open + 2, b.Open) && std::equal(a.Short, a.Short + 2, b.Short) &&
                std::equal(a.Load, a.Load + 2, b.Load) && a.Thru == b.Thru,
            "slots changed");
  for (int i = 0; i < a.GetStdCount(); ++i) {
    const TCalStd& x = *a.GetStd(i);
    const TCalStd& y = *b.GetStd(i);
    FuzzCheck(x.StdType == y.StdType && x.No == y.No && sameLabel(x.Label, y.Label), "standard changed");
    const double xs[] = {x.C0, x.C1, x.C2, x.C3, x.L0, x.L1, x.L2, x.L3,
                         x.OffsetDelay, x.OffsetZ0, x.OffsetLoss, x.ArbImpedance};
    const double ys[] = {y.C0, y.C1, y.C2, y.C3, y.L0, y.L1, y.L2, y.L3,
                         y.OffsetDelay, y.OffsetZ0, y.OffsetLoss, y.ArbImpedance};
    for (std::size_t k = 0; k < std::size(xs); ++k) {
      FuzzCheck(std::isfinite(xs[k]), "a standard's number is not finite");
      FuzzCheck(SameNumber(xs[k], ys[k]), "a standard's number changed");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = TFuzzFolder::Instance().Path("CalKit01.ckd");
  WriteFuzzFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

  TOwned<TCalKit> first(CreateFObject<TCalKit>(nullptr));
  first->LoadFromFile(path);
  FuzzCheck(first->GetStdCount() <= TCalKit::MaxFileStds, "more standards read than the file may hold");
  CheckSlots(*first);

  first->SaveToFile(path);
  const std::string saved = ReadFuzzFile(path);
  const bool ascii = std::all_of(saved.begin(), saved.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  TOwned<TCalKit> second(CreateFObject<TCalKit>(nullptr));
  second->LoadFromFile(path);
  CheckSameKit(*first, *second, ascii || !IsValidUtf8(saved));

  // By name, into a kit of standards, beside the plain load; and the saved file.
  const auto fill = [](TCalKit& kit) {
    kit.AddStd()->SetStdType(stOpen);
    kit.AddStd()->SetStdType(stThru);
    kit.SetLabel("Before");
  };
  const std::string input = TFuzzFolder::Instance().Path("input.ckd");
  WriteFuzzFile(input, std::string_view(reinterpret_cast<const char*>(data), size));
  TOwned<TCalKit> named(CreateFObject<TCalKit>(nullptr));
  fill(*named);
  int events = 0;
  named->OnChange = [&events](TObject*) { ++events; };
  try {
    named->LoadFromNamedFile(input);
    CheckSameKit(*first, *named, false);
    FuzzCheck(first->Label == named->Label, "a load by name read another label than the plain load");
  } catch (const EFileRefused&) {
    TOwned<TCalKit> kept(CreateFObject<TCalKit>(nullptr));
    fill(*kept);
    CheckSameKit(*kept, *named, false);
    FuzzCheck(kept->Label == named->Label, "a refused load changed the label");
    FuzzCheck(events == 0, "a refused load fired an event");
  }
  TOwned<TCalKit> byName(CreateFObject<TCalKit>(nullptr));
  byName->LoadFromNamedFile(path);
  CheckSameKit(*second, *byName, false);

  // The models take any numbers without faults.
  for (double f : {0.0, 3e5, 1e9, 2e10}) {
    for (int port = 0; port < 2; ++port) {
      second->GetOpenGamma(port, f);
      second->GetShortGamma(port, f);
      second->GetLoadGamma(port, f);
    }
    second->GetThruSParams(f);
    second->GetThruReflection(f);
  }

  // Each standard assigned to both ports, then the kit deleted from the front.
  for (int i = 0; i < second->GetStdCount(); ++i) {
    second->SetSelectedStd(i);
    second->AssignSelectedStd(0);
    CheckSlots(*second);
    const std::uint8_t ports = second->GetSelectedStdPorts();
    const TStdType kind = second->GetStd(i)->StdType;
    FuzzCheck(kind > stThru ? ports == 3 : ports == 0, "an assigned standard does not serve both ports");
  }
  while (second->GetStdCount() > 0) {
    second->DeleteSelectedStd();
    CheckSlots(*second);
  }
  return 0;
}
