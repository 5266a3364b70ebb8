#pragma once
// The device core's automation calls, recorded: each call is logged by name, answers the
// next scripted code (0 when none is scripted) and may run a hook while it "waits", where
// a test lets bus events arrive as they would during a real call.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/DeviceCalls.h"

class FakeDeviceCalls final : public IDeviceCalls {
 public:
  std::vector<std::string> Log;
  std::map<std::string, std::deque<int>> Codes;
  // Runs inside every call, with the call's name; nesting is counted.
  std::function<void(const std::string&)> During;
  int Depth = 0;
  int DeepestNesting = 0;

  int CLS() override { return Call("CLS"); }
  int LOCal() override { return Call("LOCal"); }
  int REMote() override { return Call("REMote"); }
  int RWLock() override { return Call("RWLock"); }

 private:
  int Call(const std::string& name) {
    Log.push_back(name);
    ++Depth;
    if (Depth > DeepestNesting) DeepestNesting = Depth;
    if (During) During(name);
    --Depth;
    std::deque<int>& codes = Codes[name];
    if (codes.empty()) return 0;
    const int code = codes.front();
    codes.pop_front();
    return code;
  }
};
