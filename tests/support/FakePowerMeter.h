#pragma once
// The test side of the fake meter library: loads the same file the code under test loads,
// so both share one instance, and drives it through its control entry points.

#include <dlfcn.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/FakePowerMeter/FakeMeterStatus.h"

// The whole fake, and one lacking "rsnrpz_avg_configureAvgAuto" and "viSetAttribute".
inline const char* const FakeMeterPath = KVEZO_FAKE_METER_PATH;
inline const char* const FakeMeterPartialPath = KVEZO_FAKE_METER_PARTIAL_PATH;

class TFakeMeter {
 public:
  explicit TFakeMeter(const char* path = FakeMeterPath) {
    Handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!Handle) throw std::runtime_error(std::string("cannot load the fake meter: ") + ::dlerror());
    Bind(ResetFn, "FakeMeter_Reset");
    Bind(SetStatusFn, "FakeMeter_SetStatus");
    Bind(QueueStatusFn, "FakeMeter_QueueStatus");
    Bind(SetReadingFn, "FakeMeter_SetReading");
    Bind(SetInfoFn, "FakeMeter_SetInfo");
    Bind(SetReplyFn, "FakeMeter_SetReply");
    Bind(SetCompleteAfterFn, "FakeMeter_SetCompleteAfter");
    Bind(LogSizeFn, "FakeMeter_LogSize");
    Bind(LogLineFn, "FakeMeter_LogLine");
    Bind(RefusedCallsFn, "FakeMeter_RefusedCalls");
    Bind(OpenSessionsFn, "FakeMeter_OpenSessions");
    Bind(SetReadingProviderFn, "FakeMeter_SetReadingProvider");
    Reset();
  }
  ~TFakeMeter() {
    Reset();
    ::dlclose(Handle);
  }
  TFakeMeter(const TFakeMeter&) = delete;
  TFakeMeter& operator=(const TFakeMeter&) = delete;

  // Forgets sessions, scripts, the reading provider and the log; sessions are numbered from
  // 1 again.
  void Reset() {
    ResetFn();
    Provider.reset();
  }
  // Every later call of `entry` answers `status`.
  void SetStatus(const std::string& entry, std::int32_t status) { SetStatusFn(entry.c_str(), status); }
  // The next call of `entry` answers `status` (queued statuses go first, one per call).
  void QueueStatus(const std::string& entry, std::int32_t status) {
    QueueStatusFn(entry.c_str(), status);
  }
  // What the sensor's fetch returns, in watts.
  void SetReading(double watts) { SetReadingFn(watts); }
  // From now on the sensor's fetch returns what `provider` gives (W) for the last correction
  // frequency set (Hz), in place of the set reading; none goes back to that.
  void SetReadingProvider(std::function<double(double frequency)> provider) {
    if (!provider) {
      SetReadingProviderFn(nullptr, nullptr);
      Provider.reset();
      return;
    }
    Provider = std::make_unique<std::function<double(double)>>(std::move(provider));
    SetReadingProviderFn(
        [](double frequency, void* context) { return (*static_cast<std::function<double(double)>*>(context))(frequency); },
        Provider.get());
  }
  // The bytes the sensor's info call copies, without a NUL added.
  void SetInfo(const std::string& bytes) { SetInfoFn(bytes.data(), std::int32_t(bytes.size())); }
  // The meter's reply to a write of exactly `command`, read by the next read.
  void SetReply(const std::string& command, const std::string& reply) {
    SetReplyFn(command.c_str(), reply.data(), std::int32_t(reply.size()));
  }
  // The poll entry `entry` reports completion at its n-th call after the start; -1 never.
  void SetCompleteAfter(const std::string& entry, std::int32_t polls) {
    SetCompleteAfterFn(entry.c_str(), polls);
  }

  std::vector<std::string> Log() const {
    std::vector<std::string> log;
    for (std::int32_t i = 0, n = LogSizeFn(); i < n; ++i) log.emplace_back(LogLineFn(i));
    return log;
  }
  // Calls refused because their session was unknown or closed.
  int RefusedCalls() const { return RefusedCallsFn(); }
  int OpenSessions() const { return OpenSessionsFn(); }

 private:
  template <class F>
  void Bind(F*& function, const char* name) {
    function = reinterpret_cast<F*>(::dlsym(Handle, name));
    if (!function) throw std::runtime_error(std::string("fake meter lacks ") + name);
  }

  void* Handle = nullptr;
  void (*ResetFn)() = nullptr;
  void (*SetStatusFn)(const char*, std::int32_t) = nullptr;
  void (*QueueStatusFn)(const char*, std::int32_t) = nullptr;
  void (*SetReadingFn)(double) = nullptr;
  void (*SetInfoFn)(const char*, std::int32_t) = nullptr;
  void (*SetReplyFn)(const char*, const char*, std::int32_t) = nullptr;
  void (*SetCompleteAfterFn)(const char*, std::int32_t) = nullptr;
  std::int32_t (*LogSizeFn)() = nullptr;
  const char* (*LogLineFn)(std::int32_t) = nullptr;
  std::int32_t (*RefusedCallsFn)() = nullptr;
  std::int32_t (*OpenSessionsFn)() = nullptr;
  void (*SetReadingProviderFn)(double (*)(double, void*), void*) = nullptr;
  std::unique_ptr<std::function<double(double)>> Provider;
};
