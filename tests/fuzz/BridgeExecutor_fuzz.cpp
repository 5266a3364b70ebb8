// The bridge's device core on the simulated bus, driven by a script of bus actions read
// from the input: messages of any bytes (with and without END), reads, polls, clears,
// triggers, remote/local changes, summaries, failing transport operations, and handlers
// and automation calls that fail at random, reply nothing or too much, and let the bus act
// while they "wait". After every step: the queue holds at most 101 entries, the status
// byte's bits 2 and 5 agree with the queue and the registers, bit 6 is never stored, no
// response exceeds the output buffer, and no handler or call starts inside another. The
// same script on a fresh device gives the same transcript.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/DeviceFramework.h"
#include "remote/Variant.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/support/FakeDeviceCalls.h"
#include "tests/support/SimulatedTransport.h"

namespace {

class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
  bool Done() const { return Pos >= Size; }
  std::uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
  std::string Bytes(std::size_t n) {
    std::string out;
    while (n-- != 0 && Pos < Size) out += static_cast<char>(Data[Pos++]);
    return out;
  }

 private:
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
};

const char* const Operations[] = {"EnableInputQueue", "AcknowledgeEndOfMessage", "AcknowledgeMsgUnterminated",
                                  "UpdateStatusByte", "RequestService", "CancelRequestForService",
                                  "QueryDetected", "QueueResponseMsg", "ReturnToLocal"};
const DeviceStatus Statuses[] = {DeviceStatus::Error, DeviceStatus::DeviceClearActive,
                                 DeviceStatus::ResponseAlreadyQueued, DeviceStatus::NoQueryDetected};

// A data root with one small file, made once, for MMEMory:TRANsfer?.
const std::string& DataRoot() {
  static const std::string root = [] {
    const std::string folder = TFuzzFolder::Instance().Path("root");
    std::filesystem::create_directories(folder + "/Data");
    WriteFuzzFile(folder + "/x.bin", "0123456789abcdefghijklmnopqrstuvwxyz");
    WriteFuzzFile(folder + "/Data/y.bin", "");
    return folder;
  }();
  return root;
}

class Run {
 public:
  explicit Run(Script& script) : In(script) {
    DeviceOptions options;
    options.InputBufferSize = 8 + In.Byte() % 120;
    options.OutputBufferSize = 1 + In.Byte() % 200;
    options.DataRoot = DataRoot();
    for (const ScpiCommandRow& row : ScpiCommandTable)
      if (row.Name >= Row::Common_IDN_Q)
        (void)Handlers.Register(row.Name, [this](CDeviceFramework& device, const ScpiUnit& unit) { Handle(device, unit); });
    Calls.During = [this](const std::string& name) {
      FuzzCheck(Calls.Depth == 1 && HandlerDepth == 0, "an automation call inside another");
      Transcript += "call " + name + "\n";
      Wait();
      if (In.Byte() % 4 == 0) Calls.Codes[name].push_back(In.Byte() + 100);
    };
    Device = std::make_unique<CDeviceFramework>(Bus, Calls, Handlers, options);
    FuzzCheck(Device->BuffersOk(), "small buffers not allocated");
    FuzzCheck(Device->EnableTcpIpInterface(), "the simulated interface does not enable");
  }

  std::string Play() {
    for (int steps = 0; !In.Done() && steps < 400; ++steps) {
      Act(0);
      Check();
    }
    Bus.DeliverAll(1000);
    Check();
    Transcript += "status " + std::to_string(Device->Registers().StatusByte) + "\n";
    for (const ScpiError& e : Device->ErrorQueue()) Transcript += std::to_string(e.ErrorNumber) + "\n";
    for (const std::string& line : Bus.Log) Transcript += line + "\n";
    return Transcript;
  }

 private:
  void Check() {
    const DeviceRegisters& r = Device->Registers();
    const std::size_t queued = Device->ErrorQueue().size();
    FuzzCheck(queued <= ErrorQueueCapacity + 1, "the error queue beyond 101 entries");
    FuzzCheck(((r.StatusByte & StatusErrorQueue) != 0) == (queued != 0), "status bit 2 disagrees with the queue");
    FuzzCheck(((r.StatusByte & StatusEventSummary) != 0) == ((r.EventStatus & r.EventStatusEnable) != 0),
              "status bit 5 disagrees with the registers");
    FuzzCheck((r.StatusByte & StatusRequestService) == 0 && (r.ServiceRequestEnable & StatusRequestService) == 0,
              "bit 6 stored");
  }

  // One bus action; `depth` > 0 while a handler or a call waits.
  void Act(int depth) {
    const std::uint8_t op = In.Byte();
    switch (op % 12) {
      case 0:
      case 1: {
        const std::size_t length = In.Byte() % 48;
        Bus.Write(In.Bytes(length), op % 12 == 0 || (op & 0x80) != 0);
        break;
      }
      case 2: {
        const std::optional<std::string> reply = Bus.Read();
        if (reply) {
          FuzzCheck(reply->size() <= Device->OutputCapacity(), "a response beyond the output buffer");
          Transcript += "read " + *reply + "\n";
        } else {
          Transcript += "read nothing\n";
        }
        break;
      }
      case 3: Transcript += "poll " + std::to_string(Bus.SerialPoll()) + "\n"; break;
      case 4: Bus.Clear(); break;
      case 5: Bus.Trigger(); break;
      case 6:
        switch (In.Byte() % 4) {
          case 0: Bus.Remote(); break;
          case 1: Bus.Local(); break;
          case 2: Bus.Lockout(); break;
          default: Bus.RenOff(); break;
        }
        break;
      case 7: Bus.DeliverOne(); break;
      case 8: Bus.DeliverAll(200); break;
      case 9: {
        const int value = In.Byte() % 3;
        Device->UpdateSummaryBit(value, In.Byte() % 3);
        break;
      }
      case 10: {
        const std::uint8_t pick = In.Byte();
        Bus.Script(Operations[pick % std::size(Operations)], Statuses[(pick / 16) % std::size(Statuses)]);
        break;
      }
      default:
        if (depth == 0) Device->GoToLocal();
        else Bus.RaiseException(In.Byte());
        break;
    }
  }

  // What a waiting automation call lets happen: bus actions and their events.
  void Wait() {
    const int actions = In.Byte() % 4;
    for (int i = 0; i < actions; ++i) {
      Act(1);
      Check();
    }
    Bus.DeliverAll(200);
    Check();
  }

  void Handle(CDeviceFramework& device, const ScpiUnit& unit) {
    FuzzCheck(HandlerDepth == 0 && Calls.Depth == 0, "a handler inside a handler or a call");
    FuzzCheck(device.Executing(), "a handler outside a message");
    ++HandlerDepth;
    Transcript += "row " + std::to_string(RowIndex(unit.Row)) + "\n";
    switch (In.Byte() % 9) {
      case 0: break;
      case 1: device.PushError(static_cast<std::int16_t>(In.Byte() << 8 | In.Byte())); break;
      case 2: device.QueueResponse(std::string(std::size_t{In.Byte()} * 3, 'x')); break;
      case 3: device.QueueResponse(""); break;
      case 4: {
        std::vector<double> values(In.Byte() % 40);
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i) * 0.5 - 3.0;
        device.QueueArray(Variant(std::move(values)), (In.Byte() & 1) != 0);
        break;
      }
      case 5: device.QueueArray(Variant("not an array"), true); break;
      case 6: device.QueueReal(static_cast<double>(In.Byte()) * 1e6); break;
      case 7: {
        const std::span<std::uint8_t> space = device.ResponseSpace();
        const std::size_t n = std::min<std::size_t>(space.size(), In.Byte() % 20);
        for (std::size_t i = 0; i < n; ++i) space[i] = 'b';
        device.SendResponse(n);
        break;
      }
      default: Wait(); break;
    }
    --HandlerDepth;
  }

  Script& In;
  SimulatedTransport Bus;
  FakeDeviceCalls Calls;
  ScpiHandlerRegistry Handlers;
  std::unique_ptr<CDeviceFramework> Device;
  int HandlerDepth = 0;
  std::string Transcript;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script first(data, size);
  const std::string once = Run(first).Play();
  Script second(data, size);
  const std::string again = Run(second).Play();
  FuzzCheck(once == again, "the same script gives another transcript");
  return 0;
}
