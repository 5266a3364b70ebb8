#pragma once
// A portmapper's table in memory, with a log of what was asked of it; the ports in
// `Serving` answer a NULL call. Calls named in `Unanswered` ("null", "lookup 395183",
// "unset 395184", "set 395183") go unanswered once each, as when the portmapper stops
// between calls; a mapping asked so is made only when the portmapper goes on (GoOn).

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
  // Told of every call but a ping as it is asked ("null", "set 395183", "lookup 395183").
  std::function<void(const std::string&)> OnCall;

  bool Answers() override {
    Log.push_back("null");
    if (Stalls("null")) return false;
    return Running;
  }
  bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) override {
    if (OnSet) OnSet();
    Log.push_back("set " + std::to_string(program) + " " + std::to_string(port));
    if (Stalls("set " + std::to_string(program))) {
      Held.push_back({{program, version}, port});
      return false;
    }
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
  bool LastCallUnanswered() const override { return LastStalled; }

  // The stopped portmapper goes on: the mappings asked meanwhile are made.
  void GoOn() {
    for (const auto& [key, port] : Held) Table.emplace(key, port);
    Held.clear();
  }

 private:
  bool Stalls(const std::string& call) {
    if (OnCall) OnCall(call);
    const auto it = std::find(Unanswered.begin(), Unanswered.end(), call);
    LastStalled = it != Unanswered.end();
    if (!LastStalled) return false;
    Unanswered.erase(it);
    return true;
  }
  bool LastStalled = false;
  std::vector<std::pair<std::pair<std::uint32_t, std::uint32_t>, std::uint16_t>> Held;
};
