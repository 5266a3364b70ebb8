/*
 * Wraps the C functions of a power sensor library and a VISA library in typed methods. Each method
 * passes one function member and its arguments to Call and returns the resulting status. Outputs
 * are received in local variables and converted afterwards, so library types stay inside.
 * Sessions, values and texts reach the caller only on success, while completion flags are written
 * regardless. A session from an Init or Open method is what the later calls take, until Close.
 */
#include "platform/MeterLibraries.h"

#include <algorithm>
#include <vector>

// On failure the caller's session keeps its old value, even if the library wrote something to its
// output.
TMeterResult TPowerSensorLibrary::Init(const char* resource, bool idQuery, bool reset,
                                       TMeterSession& session) {
  TMeterSession opened = 0;
  TMeterResult status = Call(FInit, resource, TMeterFlag(idQuery), TMeterFlag(reset), &opened);
  if (status) session = opened;
  return status;
}

TMeterResult TPowerSensorLibrary::SetCorrectionFrequency(TMeterSession session, std::int32_t channel,
                                                         double frequency) {
  return Call(FSetFrequency, session, channel, frequency);
}

TMeterResult TPowerSensorLibrary::Initiate(TMeterSession session) {
  return Call(FInitiate, session);
}

TMeterResult TPowerSensorLibrary::IsMeasurementComplete(TMeterSession session, std::int32_t channel,
                                                        bool& complete) {
  TMeterFlag flag = 0;
  TMeterResult status = Call(FIsMeasurementComplete, session, channel, &flag);
  // Written whatever the status, so check the status before trusting a false: it may mean "not
  // yet" or a failed call.
  complete = flag != 0;
  return status;
}

TMeterResult TPowerSensorLibrary::FetchMeasurement(TMeterSession session, std::int32_t channel,
                                                   double& value) {
  double fetched = 0;
  TMeterResult status = Call(FFetch, session, channel, &fetched);
  // A failed fetch leaves the caller's previous reading in place.
  if (status) value = fetched;
  return status;
}

TMeterResult TPowerSensorLibrary::Zero(TMeterSession session) {
  return Call(FZero, session);
}

TMeterResult TPowerSensorLibrary::IsZeroingComplete(TMeterSession session, bool& complete) {
  TMeterFlag flag = 0;
  TMeterResult status = Call(FIsZeroingComplete, session, &flag);
  complete = flag != 0;
  return status;
}

TMeterResult TPowerSensorLibrary::ConfigureAvgAuto(TMeterSession session, std::int32_t channel,
                                                   std::int32_t resolution) {
  return Call(FAvgAuto, session, channel, resolution);
}

TMeterResult TPowerSensorLibrary::ChanInfo(TMeterSession session, std::int32_t channel,
                                           const char* infoType, std::int32_t bufferSize,
                                           std::string& info) {
  // Zero-filled, so a library that writes less than the whole buffer and no NUL still
  // leaves a terminated text; one that fills it all is cut at the buffer's end.
  std::vector<char> buffer(std::max<std::int32_t>(bufferSize, 0), '\0');
  TMeterResult status = Call(FInfo, session, channel, infoType, bufferSize, buffer.data());
  // Copies up to the first NUL: a 16-byte buffer holding "ABC" and zeros gives 3 characters. With
  // no NUL, find returns the end and the whole buffer is taken.
  if (status) info.assign(buffer.data(), std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin());
  return status;
}

TMeterResult TPowerSensorLibrary::Close(TMeterSession session) {
  return Call(FClose, session);
}

TMeterResult TVisaLibrary::OpenDefaultRM(TMeterSession& resourceManager) {
  TMeterSession opened = 0;
  TMeterResult status = Call(FOpenDefaultRM, &opened);
  if (status) resourceManager = opened;
  return status;
}

TMeterResult TVisaLibrary::Open(TMeterSession resourceManager, const char* resource,
                                std::uint32_t accessMode, std::uint32_t openTimeout,
                                TMeterSession& session) {
  TMeterSession opened = 0;
  TMeterResult status = Call(FOpen, resourceManager, resource, accessMode, openTimeout, &opened);
  if (status) session = opened;
  return status;
}

TMeterResult TVisaLibrary::Write(TMeterSession session, std::string_view bytes) {
  // The text goes with its length, so it needs no terminating NUL and may contain one. The null
  // pointer declines the count of bytes written.
  return Call(FWrite, session, reinterpret_cast<const unsigned char*>(bytes.data()),
              static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t*>(nullptr));
}

TMeterResult TVisaLibrary::Read(TMeterSession session, std::uint32_t maxBytes, std::string& reply) {
  std::vector<unsigned char> buffer(maxBytes, 0);
  std::uint32_t received = 0;
  TMeterResult status = Call(FRead, session, buffer.data(), maxBytes, &received);
  // A library that reports more than the buffer holds is not believed beyond it.
  if (status) reply.assign(reinterpret_cast<const char*>(buffer.data()), std::min(received, maxBytes));
  return status;
}

TMeterResult TVisaLibrary::SetAttribute(TMeterSession session, std::uint32_t attribute,
                                        std::uint64_t value) {
  return Call(FSetAttribute, session, attribute, value);
}

TMeterResult TVisaLibrary::GpibControlREN(TMeterSession session, std::uint16_t mode) {
  return Call(FGpibControlREN, session, mode);
}

// Takes a session from Open or the resource manager from OpenDefaultRM, since VISA closes both
// with the same call.
TMeterResult TVisaLibrary::Close(TMeterSession object) {
  return Call(FClose, object);
}
