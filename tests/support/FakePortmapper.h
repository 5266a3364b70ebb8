#pragma once
// A portmapper's table in memory, with a log of what was asked of it; the ports in
// `Serving` answer a NULL call. Calls named in `Unanswered` ("lookup 395183", "unset
// 395184") go unanswered once each, as when the portmapper stops between calls.

#include <cstdint>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "remote/Portmapper.h"

class TFakePortmapper : public IPortmapper {
 public:
  bool Running = true;
  bool Refuse = false;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint16_t> Table;
  std::set<std::uint16_t> Serving;
  std::vector<std::string> Log;  // every call but the lookups, which are counted
  int Lookups = 0;
  // Called as a mapping is asked for, before it is made.
  std::function<void()> OnSet;
  std::vector<std::string> Unanswered;
  // Told of every look-up and removal as it is asked ("lookup 395183", "unset 395184").
  std::function<void(const std::string&)> OnCall;

  bool Answers() override {
    Log.push_back("null");
    return Running;
  }
  bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) override {
    if (OnSet) OnSet();
    Log.push_back("set " + std::to_string(program) + " " + std::to_string(port));
    // rpcbind refuses to map a program version that is mapped already.
    if (Refuse || Table.count({program, version}) != 0) return false;
    Table[{program, version}] = port;
    return true;
  }
  // rpcbind answers whether it removed a mapping.
  bool Unset(std::uint32_t program, std::uint32_t version) override {
    Log.push_back("unset " + std::to_string(program));
    if (Stalls("unset " + std::to_string(program))) return false;
    return Table.erase({program, version}) > 0;
  }
  std::optional<std::uint16_t> Lookup(std::uint32_t program, std::uint32_t version) override {
    ++Lookups;
    if (Stalls("lookup " + std::to_string(program))) return std::nullopt;
    const auto it = Table.find({program, version});
    return it == Table.end() ? 0 : it->second;
  }
  bool Ping(std::uint16_t port, std::uint32_t, std::uint32_t) override {
    Log.push_back("ping " + std::to_string(port));
    return Serving.count(port) != 0;
  }

 private:
  bool Stalls(const std::string& call) {
    if (OnCall) OnCall(call);
    const auto it = std::find(Unanswered.begin(), Unanswered.end(), call);
    if (it == Unanswered.end()) return false;
    Unanswered.erase(it);
    return true;
  }
};
