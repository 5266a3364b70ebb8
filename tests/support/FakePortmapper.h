#pragma once
// A portmapper's table in memory, with a log of what was asked of it; the ports in
// `Serving` answer a NULL call.

#include <cstdint>
#include <functional>
#include <map>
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
  void Unset(std::uint32_t program, std::uint32_t version) override {
    Log.push_back("unset " + std::to_string(program));
    Table.erase({program, version});
  }
  std::uint16_t Lookup(std::uint32_t program, std::uint32_t version) override {
    ++Lookups;
    const auto it = Table.find({program, version});
    return it == Table.end() ? 0 : it->second;
  }
  bool Ping(std::uint16_t port, std::uint32_t, std::uint32_t) override {
    Log.push_back("ping " + std::to_string(port));
    return Serving.count(port) != 0;
  }
};
