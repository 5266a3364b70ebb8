#pragma once
// Our C declarations of the two external meter libraries, the power-sensor driver and a
// VISA library for meters on GPIB, loaded at run time by configurable names. Each call
// gives the library's status, or nothing when the library or the entry point cannot be
// found; GetError() then says which and why.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/DynamicLibrary.h"

using TMeterStatus = std::int32_t;
using TMeterSession = std::uint32_t;
using TMeterFlag = std::uint16_t;

extern "C" {
using TSensorInitFn = TMeterStatus(const char* resource, TMeterFlag idQuery, TMeterFlag reset,
                                   TMeterSession* session);
using TSensorSetFrequencyFn = TMeterStatus(TMeterSession session, std::int32_t channel,
                                           double frequency);
using TSensorSessionFn = TMeterStatus(TMeterSession session);
using TSensorChannelFlagFn = TMeterStatus(TMeterSession session, std::int32_t channel,
                                          TMeterFlag* flag);
using TSensorFetchFn = TMeterStatus(TMeterSession session, std::int32_t channel, double* value);
using TSensorSessionFlagFn = TMeterStatus(TMeterSession session, TMeterFlag* flag);
using TSensorAvgAutoFn = TMeterStatus(TMeterSession session, std::int32_t channel,
                                      std::int32_t resolution);
using TSensorInfoFn = TMeterStatus(TMeterSession session, std::int32_t channel,
                                   const char* infoType, std::int32_t bufferSize, char* buffer);

using TVisaOpenDefaultRMFn = TMeterStatus(TMeterSession* resourceManager);
using TVisaOpenFn = TMeterStatus(TMeterSession resourceManager, const char* resource,
                                 std::uint32_t accessMode, std::uint32_t openTimeout,
                                 TMeterSession* session);
using TVisaWriteFn = TMeterStatus(TMeterSession session, const unsigned char* buffer,
                                  std::uint32_t count, std::uint32_t* written);
using TVisaReadFn = TMeterStatus(TMeterSession session, unsigned char* buffer,
                                 std::uint32_t count, std::uint32_t* received);
// Attribute values are 64 bits wide in 64-bit VISA libraries.
using TVisaSetAttributeFn = TMeterStatus(TMeterSession session, std::uint32_t attribute,
                                         std::uint64_t value);
using TVisaGpibControlRENFn = TMeterStatus(TMeterSession session, std::uint16_t mode);
using TVisaCloseFn = TMeterStatus(TMeterSession object);
}

using TMeterResult = std::optional<TMeterStatus>;

inline constexpr const char* DefaultPowerSensorLibrary = "librsnrpz.so";
inline constexpr const char* DefaultVisaLibrary = "libvisa.so";

// The VISA time-out attribute, in milliseconds.
inline constexpr std::uint32_t VI_ATTR_TMO_VALUE = 0x3FFF001Au;
// Remote-enable mode: address the device and send it Go To Local.
inline constexpr std::uint16_t GpibRenAddressGoToLocal = 6;

// What both meter libraries share: the library opened at first use, the reason of the last
// failure to reach an entry point, and the call that turns a missing one into no result.
class TMeterLibrary {
 public:
  explicit TMeterLibrary(std::string fileName) : Library(std::move(fileName)) {}

  const std::string& GetFileName() const { return Library.GetFileName(); }
  const std::string& GetError() const { return Error; }

 protected:
  template <class F, class... A>
  TMeterResult Call(TDynamicFunction<F>& function, A... arguments) {
    F* f = function.Get(Error);
    if (!f) return std::nullopt;
    return f(arguments...);
  }

  TDynamicLibrary Library;
  std::string Error;
};

class TPowerSensorLibrary : public TMeterLibrary {
 public:
  using TMeterLibrary::TMeterLibrary;

  TMeterResult Init(const char* resource, bool idQuery, bool reset, TMeterSession& session);
  TMeterResult SetCorrectionFrequency(TMeterSession session, std::int32_t channel, double frequency);
  TMeterResult Initiate(TMeterSession session);
  TMeterResult IsMeasurementComplete(TMeterSession session, std::int32_t channel, bool& complete);
  TMeterResult FetchMeasurement(TMeterSession session, std::int32_t channel, double& value);
  TMeterResult Zero(TMeterSession session);
  TMeterResult IsZeroingComplete(TMeterSession session, bool& complete);
  TMeterResult ConfigureAvgAuto(TMeterSession session, std::int32_t channel, std::int32_t resolution);
  // `info` gets the text up to the first NUL inside the buffer of `bufferSize` bytes.
  TMeterResult ChanInfo(TMeterSession session, std::int32_t channel, const char* infoType,
                        std::int32_t bufferSize, std::string& info);
  TMeterResult Close(TMeterSession session);

 private:
  TDynamicFunction<TSensorInitFn> FInit{Library, "rsnrpz_init"};
  TDynamicFunction<TSensorSetFrequencyFn> FSetFrequency{Library, "rsnrpz_chan_setCorrectionFrequency"};
  TDynamicFunction<TSensorSessionFn> FInitiate{Library, "rsnrpz_chans_initiate"};
  TDynamicFunction<TSensorChannelFlagFn> FIsMeasurementComplete{Library, "rsnrpz_chan_isMeasurementComplete"};
  TDynamicFunction<TSensorFetchFn> FFetch{Library, "rsnrpz_meass_fetchMeasurement"};
  TDynamicFunction<TSensorSessionFn> FZero{Library, "rsnrpz_chans_zero"};
  TDynamicFunction<TSensorSessionFlagFn> FIsZeroingComplete{Library, "rsnrpz_chans_isZeroingComplete"};
  TDynamicFunction<TSensorAvgAutoFn> FAvgAuto{Library, "rsnrpz_avg_configureAvgAuto"};
  TDynamicFunction<TSensorInfoFn> FInfo{Library, "rsnrpz_chan_info"};
  TDynamicFunction<TSensorSessionFn> FClose{Library, "rsnrpz_close"};
};

class TVisaLibrary : public TMeterLibrary {
 public:
  using TMeterLibrary::TMeterLibrary;

  TMeterResult OpenDefaultRM(TMeterSession& resourceManager);
  TMeterResult Open(TMeterSession resourceManager, const char* resource, std::uint32_t accessMode,
                    std::uint32_t openTimeout, TMeterSession& session);
  // Writes all of `bytes` and asks for no count back.
  TMeterResult Write(TMeterSession session, std::string_view bytes);
  // `reply` gets the bytes the library reports as received, at most `maxBytes`.
  TMeterResult Read(TMeterSession session, std::uint32_t maxBytes, std::string& reply);
  TMeterResult SetAttribute(TMeterSession session, std::uint32_t attribute, std::uint64_t value);
  TMeterResult GpibControlREN(TMeterSession session, std::uint16_t mode);
  TMeterResult Close(TMeterSession object);

 private:
  TDynamicFunction<TVisaOpenDefaultRMFn> FOpenDefaultRM{Library, "viOpenDefaultRM"};
  TDynamicFunction<TVisaOpenFn> FOpen{Library, "viOpen"};
  TDynamicFunction<TVisaWriteFn> FWrite{Library, "viWrite"};
  TDynamicFunction<TVisaReadFn> FRead{Library, "viRead"};
  TDynamicFunction<TVisaSetAttributeFn> FSetAttribute{Library, "viSetAttribute"};
  TDynamicFunction<TVisaGpibControlRENFn> FGpibControlREN{Library, "viGpibControlREN"};
  TDynamicFunction<TVisaCloseFn> FClose{Library, "viClose"};
};
