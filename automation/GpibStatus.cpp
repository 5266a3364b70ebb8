// The tree of SCPI status registers: OPERation and QUEStionable at the top, whose
// summaries go to the bridge; LIMit and RLIMit feeding QUEStionable bits 10 and 9; the
// fourteen channel registers of each feeding their parent's bit n. The scanner drives the
// OPERation condition and, after each complete cycle, the channels' limit bits.

#include "automation/CommandErrors.h"
#include "automation/Gpib.h"
#include "engine/sweep/Scanner.h"
#include "traces/Channel.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace {

constexpr std::uint16_t QuestionableLimitBit = 0x400;
constexpr std::uint16_t QuestionableRippleBit = 0x200;
constexpr std::uint16_t OperationMeasuring = 0x10;
constexpr std::uint16_t OperationWaiting = 0x20;
constexpr std::uint16_t OperationKeep = 0xFFCF;

void SetBit(TStatusRegister& r, std::uint16_t mask, bool on) {
  r.SetCondition(static_cast<std::uint16_t>(on ? (r.Condition | mask) : (r.Condition & ~mask)));
}

TScanner* ProgramScanner() { return ScannerModule ? ScannerModule->Scanner.get() : nullptr; }

}  // namespace

void TGPIB::CreateStatusRegisters() {
  if (Tree) return;
  auto tree = std::make_unique<TTree>();
  // Every callback looks for the tree first: one may still run while the tree goes.
  tree->Operation.Init([this](TObject*, bool set, std::uint16_t) {
    if (Tree) SendStatus(set, 0);
  }, this);
  tree->Questionable.Init([this](TObject*, bool set, std::uint16_t) {
    if (Tree) SendStatus(set, 1);
  }, this);
  // A register whose summary is `bit` of the register above it; channel n is bit n.
  const auto feeds = [this](TStatusRegister TTree::*parent, std::uint16_t bit) {
    return [this, parent, bit](TObject*, bool set, std::uint16_t) {
      if (Tree) SetBit((*Tree).*parent, bit, set);
    };
  };
  const auto channelBit = [](int n) { return static_cast<std::uint16_t>(1u << n); };
  tree->Limit.Init(feeds(&TTree::Questionable, QuestionableLimitBit), this);
  for (int n = 1; n <= ChannelRegisters; ++n)
    tree->LimitChannels[static_cast<std::size_t>(n - 1)].Init(feeds(&TTree::Limit, channelBit(n)), this);
  tree->RippleLimit.Init(feeds(&TTree::Questionable, QuestionableRippleBit), this);
  for (int n = 1; n <= ChannelRegisters; ++n)
    tree->RippleChannels[static_cast<std::size_t>(n - 1)].Init(feeds(&TTree::RippleLimit, channelBit(n)), this);
  Tree = std::move(tree);
  UpdateOperationCondition();
  UpdateLimitConditions();
  if (TScanner* scanner = ProgramScanner()) {
    scanner->OnTriggerStateChange = [this](TObject*) { UpdateOperationCondition(); };
    scanner->OnCycleDone = [this](TObject*) { UpdateLimitConditions(); };
  }
}

void TGPIB::DeleteStatusRegisters() {
  if (!Tree) return;
  Tree.reset();
  if (TScanner* scanner = ProgramScanner()) {
    scanner->OnTriggerStateChange = nullptr;
    scanner->OnCycleDone = nullptr;
  }
}

TStatusRegister* TGPIB::GetOperationRegister() { return Tree ? &Tree->Operation : nullptr; }
TStatusRegister* TGPIB::GetQuestionableRegister() { return Tree ? &Tree->Questionable : nullptr; }
TStatusRegister* TGPIB::GetLimitRegister() { return Tree ? &Tree->Limit : nullptr; }
TStatusRegister* TGPIB::GetRippleLimitRegister() { return Tree ? &Tree->RippleLimit : nullptr; }

TStatusRegister* TGPIB::GetChannelLimitRegister(int channel) {
  if (!Tree) return nullptr;
  if (channel < 0 || channel >= ChannelRegisters) Raise(CommandError::ChannelIndexOutOfRange);
  return &Tree->LimitChannels[static_cast<std::size_t>(channel)];
}

TStatusRegister* TGPIB::GetChannelRippleLimitRegister(int channel) {
  if (!Tree) return nullptr;
  if (channel < 0 || channel >= ChannelRegisters) Raise(CommandError::ChannelIndexOutOfRange);
  return &Tree->RippleChannels[static_cast<std::size_t>(channel)];
}

void TGPIB::ForEachRegister(const std::function<void(TStatusRegister&)>& work) {
  // A callback of one register may delete the tree (a notification cannot, but a pump
  // behind one could): look for it again before each register.
  const auto each = [&](TStatusRegister TTree::*field) {
    if (Tree) work(Tree.get()->*field);
  };
  each(&TTree::Operation);
  each(&TTree::Questionable);
  each(&TTree::Limit);
  for (int i = 0; i < ChannelRegisters; ++i)
    if (Tree) work(Tree->LimitChannels[static_cast<std::size_t>(i)]);
  each(&TTree::RippleLimit);
  for (int i = 0; i < ChannelRegisters; ++i)
    if (Tree) work(Tree->RippleChannels[static_cast<std::size_t>(i)]);
}

void TGPIB::PresetStatus() {
  ForEachRegister([](TStatusRegister& r) {
    r.SetEnable(0);
    r.SetPTR(0xFFFF);
    r.SetNTR(0);
  });
}

void TGPIB::ClearStatusEvents() {
  ForEachRegister([](TStatusRegister& r) { r.SetEvent(0); });
}

void TGPIB::UpdateOperationCondition() {
  if (!Tree) return;
  TStatusRegister& operation = Tree->Operation;
  auto condition = static_cast<std::uint16_t>(operation.Condition & OperationKeep);
  if (const TScanner* scanner = ProgramScanner()) {
    if (scanner->TriggerState == TTriggerState::Waiting) condition |= OperationWaiting;
    if (scanner->TriggerState == TTriggerState::Measuring) condition |= OperationMeasuring;
  }
  operation.SetCondition(condition);
}

void TGPIB::UpdateLimitConditions() {
  if (!Tree || !Main) return;
  const int channels = std::min(ChannelRegisters, Main->ChannelCount);
  for (int c = 0; c < channels; ++c) {
    const TChannel* channel = Main->GetChannel(c);
    if (!channel) continue;
    for (int t = 0; t < channel->Count(); ++t) {
      const TTrace* trace = channel->Trace(t);
      // The 16th trace has no bit: the mask is 16 bits wide.
      const auto mask = static_cast<std::uint16_t>(1u << (t + 1));
      const bool limitFail = trace->LimitTest && trace->LimitLine && trace->LimitLine->GetFail();
      const bool rippleFail = trace->RippleLimitTest && trace->RippleLimit && trace->RippleLimit->GetFail();
      if (!Tree) return;
      SetBit(Tree->LimitChannels[static_cast<std::size_t>(c)], mask, limitFail);
      if (!Tree) return;
      SetBit(Tree->RippleChannels[static_cast<std::size_t>(c)], mask, rippleFail);
    }
  }
}

void TGPIB::SendStatus(bool set, std::int32_t which) {
  if (Sink) Sink->Notify(TNotifyKind::Status, set ? 1 : 0, which);
}
