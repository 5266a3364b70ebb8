#pragma once
// What the device session offers to the code that talks to the instrument's controller
// over the control endpoint: whether a session is up, and one vendor request.

#include <cstdint>
#include <span>

#include "engine/link/UsbProtocol.h"

struct TVendorResult {
  bool Accepted = false;  // false: the driver rejected the request
  int Transferred = 0;    // bytes moved in the data stage
};

class IVendorPort {
 public:
  virtual ~IVendorPort() = default;

  virtual bool SessionActive() const = 0;

  // Sends one vendor request with `data` as its data stage (read into for requests that come
  // in, sent for those that go out). The session stops itself and reports the I/O error
  // when the driver rejects a request; the caller only sees the failure.
  virtual TVendorResult VendorRequest(const TVendorRequest& request, std::span<std::uint8_t> data) = 0;
};
