#include "calibration/HeldSetUp.h"

#include <utility>

#include "core/FastIni.h"
#include "engine/ranges/ScanRange.h"
#include "traces/Channel.h"
#include "traces/View.h"

// The copy's window: it draws nothing, and takes the held window's graticule and, as it
// stood when the measurement began, its maximised trace.
class THeldView : public TViewBase {
 public:
  explicit THeldView(const TViewBase* held) : Held(held) {
    if (!held) return;
    MaximizeTrace = held->MaximizeTrace;
    ShowSegmBaseOrder = held->ShowSegmBaseOrder;
    Follow();
  }
  // The graticule stays the window's: calls change it there.
  void Follow() {
    if (!Held) return;
    Divisions = Held->Divisions;
    ShowSegmBaseOrder = Held->ShowSegmBaseOrder;
  }
  void UpdateLayout() override {}
  void RequestUpdate() override {}
  void InvalidatePanels() override {}
  void SetMaximizeTrace(bool on) override { MaximizeTrace = on ? 1 : 0; }
  void SaveToIni(TCustomIniFile*, const std::string&, int) override {}
  void LoadFromIni(TCustomIniFile*, const std::string&, int) override {}

 private:
  const TViewBase* Held;
};

THeldSetUp::THeldSetUp(TChannel& channel, TFastIni& snapshot, std::string section, int saveType)
    : Channel(channel), Snapshot(snapshot), Section(std::move(section)), SaveType(saveType),
      View(std::make_unique<THeldView>(channel.View())) {
  // Through a link this object cuts when it goes, so that a channel that outlives it finds
  // itself again; its going never touches a channel that may be gone before it.
  Channel.HeldSetUp = [link = Link]() -> TChannel* { return link->Held ? &link->Held->Copy() : nullptr; };
  Hooked = true;
}

THeldSetUp::~THeldSetUp() {
  Link->Held = nullptr;
  if (Own) FreeFObject(std::exchange(Own, nullptr));
}

void THeldSetUp::Unhook() {
  Link->Held = nullptr;
  if (std::exchange(Hooked, false)) Channel.HeldSetUp = nullptr;
}

TChannel& THeldSetUp::Copy() {
  View->Follow();
  if (Own) return *Own;
  // Its range's owner is no container, so no scanner takes it: nothing measures the copy.
  TChannel* copy = CreateFObject<TChannel>(View.get(), View.get());
  try {
    copy->SetUpOf = &Channel;
    copy->SetEnabled(Channel.Enabled);
    copy->LoadFromIni(&Snapshot, Section, SaveType);
  } catch (...) {
    FreeFObject(copy);
    throw;
  }
  std::function<void(TObject*, TRangeChangeFlags)> inner = std::move(copy->Range->OnChangeFlags);
  copy->Range->OnChangeFlags = [this, inner = std::move(inner)](TObject* sender, TRangeChangeFlags flags) {
    Changes |= static_cast<TRangeChangeFlags>(flags & ~RangeChange::MeasureMask);
    if (inner) inner(sender, flags);
  };
  Own = copy;
  return *Own;
}

bool THeldSetUp::MaximizeTrace() const { return View->MaximizeTrace != 0; }
