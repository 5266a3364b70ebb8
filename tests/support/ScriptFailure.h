#pragma once
// The failure message of a scripted fake, handed to the reporter the script installed (a
// test failure). Programs that never script link no test framework for it.

#include <sstream>
#include <string>

using TScriptReporter = void (*)(const std::string& message);

class TScriptFailure {
 public:
  explicit TScriptFailure(TScriptReporter reporter) : Reporter(reporter) {}
  TScriptFailure(const TScriptFailure&) = delete;
  TScriptFailure& operator=(const TScriptFailure&) = delete;
  ~TScriptFailure() {
    if (Reporter) Reporter(Text.str());
  }
  template <class T>
  TScriptFailure& operator<<(const T& value) {
    Text << value;
    return *this;
  }

 private:
  TScriptReporter Reporter;
  std::ostringstream Text;
};
