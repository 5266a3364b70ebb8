#pragma once
// A transport with just the two bulk pipes and the control endpoint, scripted by the test:
// reply blocks to hand out, reads and writes that fail, a write that blocks until its pipe
// is aborted. Like the real link, an abort cancels only the transfer in flight.

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/link/UsbProtocol.h"
#include "platform/UsbTransport.h"

class PipeFake : public IUsbTransport {
 public:
  // Only keeps a broken build from hanging; nothing measures time with it.
  static constexpr auto Patience = std::chrono::seconds(20);

  // Scripting (any thread).
  void PushBlock(const std::vector<TCmdReply>& replies, std::size_t extraBytes = 0) {
    std::vector<std::uint8_t> block(replies.size() * CmdRecordSize + extraBytes, 0xA5);
    if (!replies.empty()) std::memcpy(block.data(), replies.data(), replies.size() * CmdRecordSize);
    Change([&] { Blocks.push_back(std::move(block)); });
  }
  void FailReads(int count) {
    Change([&] { ReadFailures += count; });
  }
  void FailWrites(int count) {
    Change([&] { WriteFailures += count; });
  }
  // The next write fails after `bytes` of it went out.
  void FailNextWriteAfter(std::size_t bytes) {
    Change([&] { PartialWrite = bytes; });
  }
  // The next read fails after it has delivered these replies and `extraBytes` more.
  void FailNextReadWith(const std::vector<TCmdReply>& replies, std::size_t extraBytes) {
    std::vector<std::uint8_t> block(replies.size() * CmdRecordSize + extraBytes, 0xA5);
    if (!replies.empty()) std::memcpy(block.data(), replies.data(), replies.size() * CmdRecordSize);
    Change([&] { FailedBlock = std::move(block); });
  }
  // The next write waits until pipe 0 is aborted.
  void BlockNextWrite() {
    Change([&] { BlockWrite = true; });
  }
  void RejectVendorRequests() {
    Change([&] { Reject = true; });
  }
  bool FailOpen = false;  // set before the threads start

  // Observation.
  std::vector<std::size_t> ChunkSizes() const {
    std::lock_guard lock(Mutex);
    std::vector<std::size_t> sizes;
    for (const auto& chunk : Chunks) sizes.push_back(chunk.size());
    return sizes;
  }
  // Every request that went out, in order.
  std::vector<TCmdRequest> Requests() const {
    std::lock_guard lock(Mutex);
    std::vector<TCmdRequest> requests;
    for (const auto& chunk : Chunks) {
      for (std::size_t at = 0; at + CmdRecordSize <= chunk.size(); at += CmdRecordSize) {
        TCmdRequest request;
        std::memcpy(request.Bytes.data(), chunk.data() + at, CmdRecordSize);
        requests.push_back(request);
      }
    }
    return requests;
  }
  std::vector<TVendorRequest> VendorLog() const {
    std::lock_guard lock(Mutex);
    return Vendor;
  }
  int OpenHandles() const {
    std::lock_guard lock(Mutex);
    return Open;
  }
  // What the transfers are doing, seen at one moment.
  struct TState {
    int BlockedReads = 0;   // reads in flight
    int BlockedWrites = 0;  // writes held until their pipe is aborted
    int ReadsStarted = 0;
    std::size_t Chunks = 0;    // writes that went out
    std::size_t Written = 0;   // requests that went out
    std::size_t BlocksLeft = 0;
  };
  TState State() const {
    std::lock_guard lock(Mutex);
    return Snapshot();
  }
  // Waits until the condition holds; false when it never does.
  bool WaitUntil(const std::function<bool(const TState&)>& condition) const {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, Patience, [&] { return condition(Snapshot()); });
  }

  // IUsbTransport.
  bool OpenDevice(const std::string&, TUsbHandle& handle) override {
    std::lock_guard lock(Mutex);
    if (FailOpen) return false;
    ++Open;
    handle = ++LastHandle;
    return true;
  }
  void CloseDevice(TUsbHandle handle) override {
    if (handle != NoUsbHandle) Change([&] { --Open; });
  }
  bool CheckDriver(TUsbHandle) override { return true; }
  bool ReadDeviceIds(TUsbHandle, TUsbDeviceIds&) override { return false; }
  TUsbTransfer BulkWrite(TUsbHandle, std::span<const std::uint8_t> data) override {
    std::unique_lock lock(Mutex);
    if (BlockWrite) {
      BlockWrite = false;
      if (WaitForAbort(lock, UsbOutPipe)) return {TUsbStatus::Cancelled, 0};
    }
    if (WriteFailures > 0) {
      --WriteFailures;
      Changed.notify_all();
      return {TUsbStatus::Failed, 0};
    }
    if (PartialWrite) {
      const std::size_t sent = std::min(*PartialWrite, data.size());
      PartialWrite.reset();
      Chunks.emplace_back(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(sent));
      Changed.notify_all();
      return {TUsbStatus::Failed, sent};
    }
    Chunks.emplace_back(data.begin(), data.end());
    Changed.notify_all();
    return {TUsbStatus::Ok, data.size()};
  }
  TUsbTransfer BulkRead(TUsbHandle, std::span<std::uint8_t> buffer) override {
    std::unique_lock lock(Mutex);
    ++ReadCalls;
    Changed.notify_all();
    if (FailedBlock) {
      const std::size_t size = std::min(FailedBlock->size(), buffer.size());
      std::memcpy(buffer.data(), FailedBlock->data(), size);
      FailedBlock.reset();
      return {TUsbStatus::Failed, size};
    }
    if (WaitForAbort(lock, UsbInPipe, [this] { return ReadFailures > 0 || !Blocks.empty(); })) {
      return {TUsbStatus::Cancelled, 0};
    }
    if (ReadFailures > 0) {
      --ReadFailures;
      return {TUsbStatus::Failed, 0};
    }
    std::vector<std::uint8_t> block = std::move(Blocks.front());
    Blocks.pop_front();
    const std::size_t size = std::min(block.size(), buffer.size());
    std::memcpy(buffer.data(), block.data(), size);
    return {TUsbStatus::Ok, size};
  }
  bool AbortPipe(TUsbHandle, int pipe) override {
    Change([&] { ++Aborts[pipe]; });
    return true;
  }
  bool VendorRequest(TUsbHandle, TUsbDirection direction, std::uint8_t request, std::uint16_t value,
                     std::uint16_t index, std::span<std::uint8_t>, int& transferred) override {
    std::lock_guard lock(Mutex);
    Vendor.push_back({request, direction == TUsbDirection::In ? TVendorDirection::In : TVendorDirection::Out,
                      value, index});
    transferred = 0;
    return !Reject;
  }
  bool AnchorDownload(TUsbHandle, std::uint16_t, std::span<const std::uint8_t>) override { return true; }
  void SetDeviceTreeChanged(std::function<void()>) override {}

 private:
  TState Snapshot() const {
    std::size_t written = 0;
    for (const auto& chunk : Chunks) written += chunk.size() / CmdRecordSize;
    return {InFlight[UsbInPipe], InFlight[UsbOutPipe], ReadCalls, Chunks.size(), written, Blocks.size()};
  }
  template <class F>
  void Change(F&& change) {
    std::lock_guard lock(Mutex);
    change();
    Changed.notify_all();
  }
  // Waits, as a transfer in flight on the pipe, until `ready` holds or the pipe is aborted;
  // true when aborted.
  bool WaitForAbort(std::unique_lock<std::mutex>& lock, int pipe,
                    const std::function<bool()>& ready = [] { return false; }) {
    const int aborts = Aborts[pipe];
    ++InFlight[pipe];
    Changed.notify_all();
    Changed.wait(lock, [&] { return Aborts[pipe] != aborts || ready(); });
    --InFlight[pipe];
    return Aborts[pipe] != aborts;
  }

  mutable std::mutex Mutex;
  mutable std::condition_variable Changed;
  std::deque<std::vector<std::uint8_t>> Blocks;
  std::vector<std::vector<std::uint8_t>> Chunks;
  std::vector<TVendorRequest> Vendor;
  int ReadFailures = 0, WriteFailures = 0, ReadCalls = 0, Open = 0;
  int InFlight[2] = {0, 0};
  int Aborts[2] = {0, 0};
  bool BlockWrite = false, Reject = false;
  std::optional<std::size_t> PartialWrite;
  std::optional<std::vector<std::uint8_t>> FailedBlock;
  TUsbHandle LastHandle = 0;
};
