#pragma once
// Exception types shared by every layer.

#include <stdexcept>
#include <string>
#include <utility>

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

// A file that could not be read, written, replaced or deleted. The message names the path
// and the system's reason; the operator sees it in a message box.
class EFileError : public std::runtime_error {
 public:
  EFileError(const std::string& message, std::string path, int errorCode)
      : std::runtime_error(message), Path(std::move(path)), ErrorCode(errorCode) {}
  std::string Path;
  int ErrorCode;  // the errno value
};
