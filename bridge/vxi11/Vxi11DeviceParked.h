#pragma once
// What the device server's two source files share: a call waiting on its connection and
// the procedures' argument checks and error results.

#include <cstdint>
#include <span>
#include <vector>

#include "bridge/vxi11/Vxi11Device.h"

struct Vxi11Device::TParked {
  std::uint64_t Serial = 0;
  RpcConnId Conn = 0;
  std::uint32_t Xid = 0;
  std::uint32_t Proc = 0;
  std::vector<std::uint8_t> Args;  // a copy: the record is gone once the call parks
  std::int32_t Lid = 0;
  std::uint32_t Written = 0;       // a write's bytes taken so far
  Vxi11Error TimeoutError = Vxi11Error::IoTimeout;
  std::int64_t TimeoutMs = 0;
  TTimerId Timer = 0;              // 0 while the call runs for the first time
  bool EventPosted = false;        // a trigger whose event the device has still to handle
  bool Unterminated = false;       // a read that found nothing to read has said so once
};

// A failed call's results in the shape its procedure returns, appended to `out`.
void AppendVxi11ErrorResults(std::vector<std::uint8_t>& out, std::uint32_t proc, Vxi11Error error,
                             std::uint32_t written = 0);
// Whether the arguments decode as the procedure's.
bool Vxi11ArgumentsValid(std::uint32_t proc, std::span<const std::uint8_t> args);
bool Vxi11KnownProc(std::uint32_t proc);
