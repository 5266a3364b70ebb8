#pragma once
// The main program's automation server as the bridge's link sees it, in the test's own
// thread: scripted connection (absent, present, a broken handshake, lost after n calls),
// a log of every call (path with indexes, member, kind, typed arguments), scripted values,
// notes and error codes per path and member, the index checks of the real server, notifications
// sent before a chosen call returns, and a call held while the test drives the device.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/AutomationLink.h"
#include "bridge/ScpiReplies.h"

class FakeAutomationServer final : public IAutomationPeer {
 public:
  enum class Presence { Absent, Present, HandshakeError };
  Presence Connects = Presence::Present;
  // Calls answered before the connection breaks, and the transport status it breaks with;
  // -1 never.
  int LostAfterCalls = -1;
  std::uint32_t LostStatus = StatusConnectionLost;
  int Opens = 0;
  int ChannelCount = 16;
  int TraceCount = 16;

  // "CALCulate(2).SELected.MARKer(1).COUNt put I4 3".
  std::vector<std::string> Log;
  // By the path with its indexes and member ("STATus.QUEStionable.LIMit.CHANnel(15).
  // CONDition"), or without indexes for every index ("TRIGger.SEQuence.SOURce").
  std::map<std::string, Variant> Values;
  // A server code (201) or a whole status (0x80004005) to answer instead.
  std::map<std::string, std::uint32_t> Codes;
  // The reply's message: a member's note beside its successful reply, or the text and
  // reason of its error (with Codes).
  std::map<std::string, std::string> Notes;
  // Sent, in order, before the reply of the member (key as above).
  std::map<std::string, std::vector<TNotifyFrame>> NotifyBefore;
  // The member whose call is held: WhileHeld runs once while it waits, then the reply
  // follows at the next turn. Turns while held are counted.
  std::string Hold;
  std::function<void()> WhileHeld;
  int HeldTurns = 0;
  // Every call as it came, for the tests that check arguments beyond the log's digits.
  std::vector<TPathCall> Calls;

  // A notification that arrives between calls, at the next Poll.
  void Notify(TNotifyKind kind, std::int32_t a, std::int32_t b) { Pending.push_back({kind, a, b}); }

  std::uint32_t Open() override {
    ++Opens;
    switch (Connects) {
      case Presence::Absent: return StatusNotRunning;
      case Presence::HandshakeError: return StatusProtocolError;
      case Presence::Present: break;
    }
    IsOpen = true;
    Failure = 0;
    return 0;
  }

  std::uint32_t Send(const TPathCall& call) override {
    if (!IsOpen) return 0;
    Log.push_back(Describe(call));
    Calls.push_back(call);
    Out = {};
    Out.Id = ++LastId;
    const std::string exact = Key(call, true);
    const std::string loose = Key(call, false);
    Out.Status = IndexCheck(call);
    if (Out.Status == 0) {
      if (auto code = Find(Codes, exact, loose)) {
        Out.Status = *code < 0x10000u ? 0x80040000u | (0x200u + *code) : *code;
      } else if (auto value = Find(Values, exact, loose)) {
        if (call.Kind == TMemberKind::Get) Out.Value = *value;
      }
      if (auto note = Find(Notes, exact, loose)) Out.Message = *note;
    }
    if (auto notes = Find(NotifyBefore, exact, loose))
      for (const TNotifyFrame& frame : *notes) Pending.push_back(frame);
    Holding = !Hold.empty() && (Hold == exact || Hold == loose);
    HeldRan = false;
    Outstanding = true;
    return Out.Id;
  }

  bool Poll() override {
    if (!IsOpen) return false;
    while (!Pending.empty()) {
      const TNotifyFrame frame = Pending.front();
      Pending.pop_front();
      if (OnNotify) OnNotify(frame);
    }
    if (!Outstanding) return true;
    if (Holding) {
      ++HeldTurns;
      if (!HeldRan) {
        HeldRan = true;
        if (WhileHeld) WhileHeld();
        return true;
      }
      Holding = false;
    }
    if (LostAfterCalls >= 0 && Answered >= LostAfterCalls) {
      IsOpen = false;
      Failure = LostStatus;
      Outstanding = false;
      return false;
    }
    ++Answered;
    Outstanding = false;
    if (OnReply) OnReply(Out);
    return true;
  }

  std::uint32_t Status() const override { return Failure; }

  // The log form of an argument: its type and value, reals as their reply text.
  static std::string Typed(const Variant& v) {
    switch (v.kind()) {
      case Variant::Kind::Empty: return "EMPTY";
      case Variant::Kind::Bool: return std::string("BOOL ") + (v.asBool() ? "1" : "0");
      case Variant::Kind::Int: return "I4 " + std::to_string(v.asInt());
      case Variant::Kind::Double: return "R8 " + FormatScpiReal(v.asDouble());
      case Variant::Kind::String: return "BSTR " + v.asString();
      case Variant::Kind::DoubleArray: {
        std::string text;
        FormatRealValues(v.asDoubles(), text);
        return "R8[" + text + "]";
      }
      case Variant::Kind::VariantArray: {
        std::string text = "V[";
        for (std::size_t i = 0; i < v.arraySize(); ++i) text += (i ? "," : "") + Typed(v.element(i));
        return text + "]";
      }
    }
    return "?";
  }

  static std::string Key(const TPathCall& call, bool withIndexes) {
    std::string text;
    for (const TPathStep& step : call.Steps) {
      text += step.Name;
      if (withIndexes && !step.Args.empty()) {
        text += "(";
        for (std::size_t i = 0; i < step.Args.size(); ++i)
          text += (i ? "," : "") + VariantToText(step.Args[i]);
        text += ")";
      }
      text += ".";
    }
    return text + call.Member;
  }

  static std::string Describe(const TPathCall& call) {
    static const char* kinds[] = {"get", "put", "method"};
    std::string text = Key(call, true) + " " + kinds[static_cast<int>(call.Kind)];
    for (const Variant& arg : call.Args) text += " " + Typed(arg);
    return text;
  }

 private:
  template <class T>
  static const T* Find(const std::map<std::string, T>& table, const std::string& exact, const std::string& loose) {
    auto it = table.find(exact);
    if (it == table.end()) it = table.find(loose);
    return it == table.end() ? nullptr : &it->second;
  }

  // The real server's getter checks: channels, traces, markers and ports.
  std::uint32_t IndexCheck(const TPathCall& call) const {
    for (const TPathStep& step : call.Steps) {
      if (step.Args.empty() || step.Args[0].kind() != Variant::Kind::Int) continue;
      const int i = step.Args[0].asInt();
      const std::string& n = step.Name;
      int code = 0;
      if (n == "CALCulate" || n == "SENSe" || n == "SOURce" || n == "INITiate" || n == "WINDow" || n == "CHANnel")
        code = (i < 1 || i > ChannelCount) ? 201 : 0;
      else if (n == "TRACe" || n == "PARameter")
        code = (i < 1 || i > TraceCount) ? 202 : 0;
      else if (n == "MARKer")
        code = (i < 1 || i > 16) ? 203 : 0;
      else if (n == "PORT")
        code = (i < 1 || i > 2) ? 114 : 0;
      if (code) return 0x80040000u | (0x200u + static_cast<std::uint32_t>(code));
    }
    return 0;
  }

  bool IsOpen = false;
  std::uint32_t Failure = 0;
  std::uint32_t LastId = 0;
  int Answered = 0;
  bool Outstanding = false;
  bool Holding = false;
  bool HeldRan = false;
  TReplyFrame Out;
  std::deque<TNotifyFrame> Pending;
};
