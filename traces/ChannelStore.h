#pragma once
// Four in-memory registers, A to D, each holding a snapshot of one channel window's state
// (window, channel, range, calibration and traces as far as the save type selects them).
// They live as long as the program and are never written to disk.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/AppContext.h"
#include "core/FObject.h"

class TFastIni;
class TViewBase;

// The register a name stands for, 0..3: "A".."D" as the whole name, case ignored; -1 for
// any other name.
int RegisterOfName(const std::string& name);

class TChannelStore : public TObject {
 public:
  static constexpr int RegisterCount = 4;
  // The section every snapshot is written under, whatever the window's own section is.
  static constexpr const char* Section = "Channel";

  TChannelStore();
  ~TChannelStore() override;

  // Null entries are empty registers.
  std::array<std::unique_ptr<TFastIni>, RegisterCount> Registers;
  // After every store and every clear, never after a recall.
  std::function<void(TObject* Sender)> OnChange;

  // Index clamped to 0..3; the old content of the register goes as a whole.
  void Store(int index, TViewBase* view, std::uint8_t saveType);
  // "A".."D" as the whole name, case ignored (RegisterOfName); any other name does nothing.
  void StoreByName(const std::string& name, TViewBase* view, std::uint8_t saveType);
  // Recalls with the save type stored with the register; an empty register does nothing.
  void Recall(int index, TViewBase* view);
  void RecallByName(const std::string& name, TViewBase* view);
  void ClearAll();
  bool IsOccupied(int index) const;

 private:
  void Changed();
};

inline constexpr TModuleRef<TChannelStore> ChannelStore{};
