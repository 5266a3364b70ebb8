/*
 * Works out when a status register latches events and when its owner hears of it. Each setter
 * ignores an unchanged value and otherwise passes all five fields to Update, the one place that
 * compares the summary before and after a write.
 */
#include "automation/StatusRegister.h"

#include <utility>

// Writes the fields directly, so a summary that was non-zero drops to zero without a callback.
void TStatusRegister::Init(TSummaryChange callback, TObject* owner) {
  Enable = 0;
  Event = 0;
  PTR = 0xFFFF;
  NTR = 0;
  Condition = 0;
  OnSummaryChange = std::move(callback);
  Owner = owner;
}

void TStatusRegister::SetEnable(std::uint16_t value) {
  if (value != Enable) Update(value, Event, Condition, NTR, PTR);
}

void TStatusRegister::SetEvent(std::uint16_t value) {
  if (value != Event) Update(Enable, value, Condition, NTR, PTR);
}

void TStatusRegister::SetPTR(std::uint16_t value) {
  if (value != PTR) Update(Enable, Event, Condition, NTR, value);
}

void TStatusRegister::SetNTR(std::uint16_t value) {
  if (value != NTR) Update(Enable, Event, Condition, value, PTR);
}

void TStatusRegister::SetCondition(std::uint16_t value) {
  if (value != Condition) Update(Enable, Event, value, NTR, PTR);
}

void TStatusRegister::Update(std::uint16_t enable, std::uint16_t event, std::uint16_t condition,
                             std::uint16_t ntr, std::uint16_t ptr) {
  const bool wasSet = Summary() != 0;
  const unsigned changed = Condition ^ condition;
  // Condition 0x0001 to 0x0002 with PTR 0xFFFF and NTR 0 latches 0x0002; the falling bit needs its
  // NTR bit.
  const unsigned transitions = (changed & condition & ptr) | (changed & ~unsigned{condition} & ntr);
  Enable = enable;
  // ORed in, so bits already latched survive.
  Event = static_cast<std::uint16_t>(event | transitions);
  PTR = ptr;
  NTR = ntr;
  Condition = condition;
  const bool isSet = Summary() != 0;
  // The callback may reach other registers and the bridge; this one is already whole.
  if (isSet != wasSet && OnSummaryChange) OnSummaryChange(Owner, isSet, Summary());
}
