#include "automation/SocketHandler.h"

#include "core/Lang.h"
#include "core/UserText.h"

int TSocketHandler::OpenSession(TPeerRole role, std::int64_t peerPid, const std::string&) {
  const int session = Sessions.Open(role == TPeerRole::Bridge ? TSessionRole::Bridge : TSessionRole::Client, peerPid);
  if (role == TPeerRole::Bridge && OnBridgeOpened) OnBridgeOpened();
  return session;
}

void TSocketHandler::CloseSession(int session) { Sessions.Close(session); }

TReplyFrame TSocketHandler::Call(int session, const TPathCall& call) {
  const auto open = Sessions.Sessions().find(session);
  const bool bridge = open != Sessions.Sessions().end() && open->second.Role == TSessionRole::Bridge;
  // The scope keeps the user's texts the reason quotes, and the Russian words it says. It
  // follows the call's stack: a call that parks takes it along, and what runs meanwhile
  // keeps its own.
  const TEnglishWords words;
  TAutomationReply reply = Dispatcher.Call(call);
  if (reply.Ok()) return ToReplyFrame(reply);
  // The bridge's controllers read ASCII: a failure's reason goes to them in English
  // whatever the interface's language, while the screen and the socket's other clients
  // keep the language's words. The user's texts go marked, so the bridge knows which
  // bytes it may shorten to fit its bound and which are the program's.
  TMessageParts parts = bridge ? words.PartsInEnglish(reply.Message) : words.Parts(reply.Message);
  // One file has one name for every remote reader: from the data folder, as the bus has
  // always named it.
  if (DataRoot) NameFilesFromDataFolder(parts, DataRoot());
  reply.Message = bridge ? MarkedParts(parts) : JoinedWithControlBytesNamed(parts);
  return ToReplyFrame(reply);
}

std::string TSocketHandler::Describe(const std::string& interfaceName) {
  return DescribeContract(TContract::Get(), interfaceName);
}

TReplyFrame ToReplyFrame(const TAutomationReply& reply) {
  TReplyFrame frame;
  frame.Status = reply.Status;
  frame.Value = reply.Value;
  frame.Message = reply.Message;
  frame.Interface = reply.Interface;
  frame.Source = reply.Source;
  if (reply.Ok() && reply.Node) {
    const TContract& contract = TContract::Get();
    frame.Interface = std::string(contract.Interfaces[static_cast<std::size_t>(reply.Node->Interface)].Name);
    VariantArray indexes;
    for (std::size_t i = 0; i < reply.Node->Count; ++i) indexes.emplace_back(reply.Node->Index[i]);
    frame.Value = Variant(std::move(indexes));
  }
  return frame;
}

namespace {

const char* TypeName(TValueType type) {
  switch (type) {
    case TValueType::None: return "void";
    case TValueType::I4: return "I4";
    case TValueType::R8: return "R8";
    case TValueType::BSTR: return "BSTR";
    case TValueType::BOOL: return "BOOL";
    case TValueType::VARIANT: return "VARIANT";
    case TValueType::Node: return "node";
  }
  return "?";
}

const char* KindName(TMemberKind kind) {
  switch (kind) {
    case TMemberKind::Get: return "get";
    case TMemberKind::Put: return "put";
    case TMemberKind::Method: return "method";
  }
  return "?";
}

}  // namespace

std::string DescribeContract(const TContract& contract, const std::string& interfaceName) {
  std::string out;
  for (const TContractInterface& iface : contract.Interfaces) {
    if (!interfaceName.empty() && !SameNameIgnoringCase(iface.Name, interfaceName)) continue;
    for (int index : iface.Members) {
      const TContractMember& m = contract.Members[static_cast<std::size_t>(index)];
      out += iface.Name;
      out += ' ';
      out += KindName(m.Kind);
      out += ' ';
      out += m.Name;
      out += '(';
      for (std::size_t p = 0; p < m.Params.size(); ++p) {
        if (p) out += ',';
        out += TypeName(m.Params[p]);
      }
      out += ") -> ";
      if (m.Result == TValueType::Node && m.Child != NoInterface)
        out += contract.Interfaces[static_cast<std::size_t>(m.Child)].Name;
      else
        out += TypeName(m.Result);
      out += '\n';
    }
  }
  return out;
}
