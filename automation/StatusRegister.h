#pragma once
// One SCPI status register: five 16-bit fields and the summary callback. Only a change of
// Condition latches events (through the transition filters); the callback fires when the
// summary (Enable AND Event) goes from zero to non-zero or back, never between two
// non-zero values.

#include <cstdint>
#include <functional>

class TObject;

class TStatusRegister {
 public:
  // (owner, the summary is non-zero, the summary)
  using TSummaryChange = std::function<void(TObject* Owner, bool Set, std::uint16_t Summary)>;

  std::uint16_t Enable = 0;
  std::uint16_t Event = 0;
  std::uint16_t PTR = 0xFFFF;
  std::uint16_t NTR = 0;
  std::uint16_t Condition = 0;
  TSummaryChange OnSummaryChange;

  // Every field to its initial value, the callback and its owner kept.
  void Init(TSummaryChange callback, TObject* owner);

  // Each does nothing when the value equals the field; else Update with the other four
  // fields unchanged.
  void SetEnable(std::uint16_t value);
  void SetEvent(std::uint16_t value);
  void SetPTR(std::uint16_t value);
  void SetNTR(std::uint16_t value);
  void SetCondition(std::uint16_t value);

  void Update(std::uint16_t enable, std::uint16_t event, std::uint16_t condition, std::uint16_t ntr,
              std::uint16_t ptr);

  std::uint16_t Summary() const { return static_cast<std::uint16_t>(Enable & Event); }

 private:
  TObject* Owner = nullptr;
};
