/*
 * Keeps window snapshots in memory by having the view write itself into a register's ini object,
 * and brings one back by having a view read that object. The save type is written beside the
 * state, so a recall asks for the same parts the store selected. The name variants translate the
 * letter and pass on to the index ones. Stores and clears end by notifying the listener, if one is
 * set.
 */
#include "traces/ChannelStore.h"

#include <algorithm>

#include "core/FastIni.h"
#include "traces/View.h"

namespace {
int ClampIndex(int index) { return std::clamp(index, 0, TChannelStore::RegisterCount - 1); }
}  // namespace

int RegisterOfName(const std::string& name) {
  if (name.size() != 1) return -1;
  const char c = name[0];
  if (c >= 'A' && c <= 'D') return c - 'A';
  if (c >= 'a' && c <= 'd') return c - 'a';
  return -1;
}

TChannelStore::TChannelStore() = default;
TChannelStore::~TChannelStore() = default;

void TChannelStore::Store(int index, TViewBase* view, std::uint8_t saveType) {
  std::unique_ptr<TFastIni>& reg = Registers[static_cast<std::size_t>(ClampIndex(index))];
  // Without clearing, settings followed by a narrower store would linger: measured data from type
  // 3 could survive a store of type 1.
  if (reg) reg->Clear();
  else reg = std::make_unique<TFastIni>("");
  reg->WriteInteger(Section, "SaveType", saveType);
  view->SaveToIni(reg.get(), Section, saveType);
  Changed();
}

void TChannelStore::StoreByName(const std::string& name, TViewBase* view, std::uint8_t saveType) {
  if (const int index = RegisterOfName(name); index >= 0) Store(index, view, saveType);
}

void TChannelStore::Recall(int index, TViewBase* view) {
  TFastIni* reg = Registers[static_cast<std::size_t>(ClampIndex(index))].get();
  if (!reg) return;
  const int saveType = reg->ReadInteger(Section, "SaveType", 0) & 0xFF;
  view->LoadFromIni(reg, Section, saveType);
}

void TChannelStore::RecallByName(const std::string& name, TViewBase* view) {
  if (const int index = RegisterOfName(name); index >= 0) Recall(index, view);
}

void TChannelStore::ClearAll() {
  for (auto& reg : Registers) reg.reset();
  Changed();
}

bool TChannelStore::IsOccupied(int index) const {
  // No clamping here, unlike Store and Recall: index 7 recalls D but is reported as unoccupied.
  return index >= 0 && index < RegisterCount && Registers[static_cast<std::size_t>(index)] != nullptr;
}

void TChannelStore::Changed() {
  if (OnChange) OnChange(this);
}
