#pragma once
// Exception types shared by every layer.

#include <stdexcept>
#include <string>

// A refused command: a numeric code and the message. The automation server turns it into
// its error reply; the operator interface stays silent for it.
class ECommandError : public std::runtime_error {
 public:
  ECommandError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
  int Code;
};

[[noreturn]] inline void RaiseCommandError(int code, const std::string& message) {
  throw ECommandError(code, message);
}

// Text that does not read as a number where one is required.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
