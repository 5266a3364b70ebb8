/*
 * Turns transport statuses into diagnostic text, and takes a message buffer's data area from
 * allocation to release. A failed allocation leaves a null pointer and zero size, which the owner
 * must test with Valid().
 */
#include "bridge/DeviceTransport.h"

#include <cstdlib>

const char* DeviceStatusText(DeviceStatus status) {
  switch (status) {
    case DeviceStatus::Success: return "success";
    case DeviceStatus::Error: return "the interface reported an error";
    case DeviceStatus::DeviceClearActive: return "a device clear is in progress";
    case DeviceStatus::ResponseAlreadyQueued: return "a response message is already queued";
    case DeviceStatus::NoQueryDetected: return "the program message holds no query";
    case DeviceStatus::InterfaceNotEnabled: return "the interface is not enabled";
    case DeviceStatus::InsufficientMemory: return "a message buffer could not be allocated";
    case DeviceStatus::NotAvailable: return "the interface is not available on this system";
  }
  // Reached only by a value outside the enumeration, such as 8 cast to DeviceStatus.
  return "unknown status";
}

// malloc rather than new: a failure is an answer here, not an exception.
std::uint8_t* DeviceMsgBuffer::DefaultAllocate(std::size_t size) { return static_cast<std::uint8_t*>(std::malloc(size)); }

DeviceMsgBuffer::DeviceMsgBuffer(std::size_t size, Allocator allocate) {
  Data = size == 0 ? nullptr : allocate(size);
  // Size follows the result: a failed request for 1024 bytes leaves 0.
  Size = Data ? size : 0;
}

// Freeing a null pointer does nothing, so an invalid buffer needs no test.
DeviceMsgBuffer::~DeviceMsgBuffer() { std::free(Data); }
