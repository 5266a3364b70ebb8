/*
 * Resolves a path call name by name and runs its last member. Call keeps one current node: each
 * getter's arguments are converted, its index is checked against the model, and the child replaces
 * the node until the final member is reached. That member's body runs inside scopes that collect
 * its note and mark it as running, and its value is converted to the declared result type.
 * Exceptions raised on the way are caught in the loop and turned into status words. MayWait
 * follows the same names through the contract without touching the model.
 */
#include "automation/Dispatcher.h"

#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "automation/CommandErrors.h"
#include "automation/ModelAccess.h"
#include "core/Errors.h"
#include "core/StackLocal.h"
#include "platform/base/OwnStack.h"
#include "traces/Channel.h"
#include "traces/Marker.h"
#include "traces/Trace.h"
#include "ui/model/Main.h"

namespace {

// Looks only at a variant that already holds a double; other kinds are left to the conversion.
bool NonFiniteNumber(const Variant& v) {
  return v.kind() == Variant::Kind::Double && !std::isfinite(v.asDouble());
}

TAutomationReply Failure(std::uint32_t status, std::string message) {
  TAutomationReply reply;
  reply.Status = status;
  reply.Message = std::move(message);
  return reply;
}

// The index a node getter checks, against its limit for this call; the model is read now.
void CheckIndex(TIndexCheck check, const TNode& parent, std::int64_t oneBased) {
  // Both ends are included, so a limit of 0 refuses every index.
  auto within = [oneBased](std::int64_t hi) { return oneBased >= 1 && oneBased <= hi; };
  switch (check) {
    case TIndexCheck::None:
      return;
    case TIndexCheck::Channel:
      if (!within(ShownChannelCount())) Raise(CommandError::ChannelIndexOutOfRange);
      return;
    case TIndexCheck::ServiceChannel:
      if (!within(ShownChannelCount())) Raise(CommandError::HeaderSuffixOutOfRange);
      return;
    case TIndexCheck::Trace:
      if (!within(NodeChannel(parent).Count())) Raise(CommandError::TraceIndexOutOfRange);
      return;
    case TIndexCheck::Marker: {
      TTrace& trace = NodeActiveTrace(parent);
      // A trace without a marker list counts as having none, so every index raises 203.
      const int markers = trace.Markers ? trace.Markers->Count() : 0;
      if (!within(markers)) Raise(CommandError::MarkerIndexOutOfRange);
      return;
    }
    case TIndexCheck::Port:
      if (!within(2)) Raise(CommandError::HeaderSuffixOutOfRange);
      return;
    case TIndexCheck::ColourTrace:
      if (!within(16)) Raise(CommandError::HeaderSuffixOutOfRange);
      return;
    case TIndexCheck::Standard:
      if (!within(11)) Raise(CommandError::HeaderSuffixOutOfRange);
      return;
  }
}

// The note of the member running; a member that parks takes its note along, and whatever
// runs meanwhile has its own.
thread_local std::string* RunningMemberNote = nullptr;
KVEZO_FOLLOWS_STACK(RunningMemberNote);

// Points the running note at this member's text and puts the outer one back on leaving, also when
// the body throws, so nested members keep their notes apart.
class TNoteScope {
 public:
  explicit TNoteScope(std::string& note) : Outer(std::exchange(RunningMemberNote, &note)) {}
  ~TNoteScope() { RunningMemberNote = Outer; }
  TNoteScope(const TNoteScope&) = delete;
  TNoteScope& operator=(const TNoteScope&) = delete;

 private:
  std::string* Outer;
};

Variant ConvertResult(const Variant& value, TValueType type) {
  switch (type) {
    case TValueType::I4:
      return Variant(VariantToInt(value));
    case TValueType::R8:
      return Variant(VariantToDouble(value));
    case TValueType::BOOL:
      return Variant(VariantToBool(value));
    case TValueType::BSTR:
      return Variant(VariantToString(value));
    // A member declared without a result gives an empty value, whatever its body returned.
    case TValueType::None:
      return Variant();
    default:
      return value;
  }
}

}  // namespace

void NoteForReply(std::string text) {
  // Outside a running member the text is dropped; a second note replaces the first.
  if (RunningMemberNote) *RunningMemberNote = std::move(text);
}

Variant ConvertArgument(const Variant& arg, TValueType type) {
  switch (type) {
    case TValueType::I4:
      if (NonFiniteNumber(arg)) Raise(CommandError::DataOutOfRange);
      return Variant(VariantToInt(arg));
    case TValueType::R8:
      if (NonFiniteNumber(arg)) Raise(CommandError::DataOutOfRange);
      return Variant(VariantToDouble(arg));
    case TValueType::BOOL:
      return Variant(VariantToBool(arg));
    case TValueType::BSTR:
      return Variant(VariantToString(arg));
    default:
      return arg;
  }
}

std::vector<double> ReadArrayArgument(const Variant& arg, long count) {
  if (!arg.isArray()) Raise(CommandError::ParameterError);
  const std::size_t n = arg.arraySize();
  // The sign is tested first: a count of -1 cast to size_t would be a huge number that no array
  // matches.
  if (count >= 0 && n != static_cast<std::size_t>(count)) Raise(CommandError::ParameterError);
  std::vector<double> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Variant element = arg.element(i);
    if (NonFiniteNumber(element)) Raise(CommandError::DataOutOfRange);
    out.push_back(VariantToDouble(element));
  }
  return out;
}

// Only references are kept, so a table passed in must outlive the dispatcher.
TDispatcher::TDispatcher(const TMemberTable& table) : Contract(TContract::Get()), Table(table) {}

int TDispatcher::RootOf(const TPathCall& call) {
  const TContract& contract = TContract::Get();
  // A call without steps is placed by its member's own name.
  const std::string& first = call.Steps.empty() ? call.Member : call.Steps.front().Name;
  return contract.HasName(contract.RootInterface, first) ? contract.RootInterface
                                                         : contract.ScpiInterface;
}

bool TDispatcher::MayWait(const TPathCall& call) const {
  int iface = RootOf(call);
  for (const TPathStep& step : call.Steps) {
    const int m = Contract.FindMember(iface, step.Name, TMemberKind::Get);
    // A name that is unknown or gives a plain value ends the path, and the answer is no.
    if (m < 0 || Contract.Members[static_cast<std::size_t>(m)].Result != TValueType::Node) return false;
    iface = Contract.Members[static_cast<std::size_t>(m)].Child;
  }
  const int m = Contract.FindMember(iface, call.Member, call.Kind);
  // A member the contract knows but the table has no entry for cannot wait either.
  const TMemberEntry* entry = m < 0 ? nullptr : Table.Find(m);
  return entry && entry->Waits == TMemberWaits::Yes;
}

TAutomationReply TDispatcher::Call(const TPathCall& call) const {
  // Checked before any name is looked up; the argument limit also bounds the fixed array the
  // arguments are converted into below.
  if (call.Steps.size() > MaxPathSteps || call.Args.size() > MaxCallArgs)
    return Failure(DispatchStatus::BadParamCount, "Bad parameter count");
  for (const TPathStep& step : call.Steps)
    if (step.Args.size() > MaxCallArgs) return Failure(DispatchStatus::BadParamCount, "Bad parameter count");

  TNode node;
  node.Interface = RootOf(call);
  // The member counts as one more pass: two steps give three passes, and the one with i = 2 uses
  // the call's own member, kind and arguments.
  const std::size_t total = call.Steps.size() + 1;
  for (std::size_t i = 0; i < total; ++i) {
    const bool last = i + 1 == total;
    const std::string& name = last ? call.Member : call.Steps[i].Name;
    const TMemberKind kind = last ? call.Kind : TMemberKind::Get;
    const std::vector<Variant>& args = last ? call.Args : call.Steps[i].Args;
    const int memberIndex = Contract.FindMember(node.Interface, name, kind);
    const std::string_view ifaceName = Contract.Interfaces[static_cast<std::size_t>(node.Interface)].Name;
    // Names the interface the failing member was looked up in. The source is set only for root
    // members and only for command errors: code 200 gives 0x800402C8 and gets it, an unknown name
    // gives 0x80020003 and does not.
    auto fail = [&](TAutomationReply reply) {
      reply.Interface = std::string(ifaceName);
      if (node.Interface == Contract.RootInterface && reply.Status >= 0x80040000u &&
          reply.Status < 0x80050000u)
        reply.Source = RootProgId;
      return reply;
    };
    if (memberIndex < 0) return fail(Failure(DispatchStatus::MemberNotFound, "Unknown name"));
    const TContractMember& member = Contract.Members[static_cast<std::size_t>(memberIndex)];
    // Only a getter that gives a node can be walked through; a value in the middle of a path is
    // answered like an unknown name.
    if (!last && member.Result != TValueType::Node)
      return fail(Failure(DispatchStatus::MemberNotFound, "Unknown name"));
    // An exact match is required, which also keeps the indexing of Params below in range.
    if (args.size() != member.Params.size())
      return fail(Failure(DispatchStatus::BadParamCount, "Bad parameter count"));
    const TMemberEntry* entry = Table.Find(memberIndex);
    if (!entry) return fail(Failure(DispatchStatus::NotImplemented, "Not implemented"));

    try {
      Variant converted[MaxCallArgs];
      for (std::size_t a = 0; a < args.size(); ++a) converted[a] = ConvertArgument(args[a], member.Params[a]);
      const TArgs argSpan(converted, args.size());
      // Getters of nodes run no body: the table entry supplies only the index check.
      if (entry->MakesNode) {
        TNode child = node.Child(member.Child);
        if (!member.Params.empty() && member.Params.front() == TValueType::I4) {
          const std::int64_t oneBased = argSpan.front().asInt();
          // Checked against the parent node, before the child takes its place, since the limit
          // depends on the parent, such as the number of traces in its channel.
          CheckIndex(entry->Check, node, oneBased);
          child.Capture(ZeroBased(oneBased));
        }
        node = child;
        if (last) {
          TAutomationReply reply;
          reply.Node = node;
          return reply;
        }
        continue;
      }
      TAutomationReply reply;
      {
        // The reply is declared outside this block so that its message outlives the scope pointing
        // at it. The three scopes end in reverse order before the reply is returned. A body that
        // throws loses its note, as the failure reply is built afresh.
        const TNoteScope scope(reply.Message);
        // A member waits by parking (ParkUntil), never by pumping the loop.
        const TRemoteMemberScope memberRuns;
        const THeldSetUpsSettle settle;
        reply.Value = ConvertResult(entry->Body(node, argSpan), member.Result);
      }
      return reply;
    } catch (const ECommandError& e) {
      // The handler that keeps the code stands first; the two below give code 0, which makes the
      // status 0x80040200.
      return fail(Failure(CommandErrorStatus(e.Code), e.what()));
    } catch (const std::exception& e) {
      return fail(Failure(CommandErrorStatus(0), e.what()));
    } catch (...) {
      return fail(Failure(CommandErrorStatus(0), ""));
    }
  }
  return Failure(DispatchStatus::MemberNotFound, "Unknown name");
}
