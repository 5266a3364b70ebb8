// A stand-in for the power-sensor driver and the VISA library, built as a shared library
// and loaded by the code under test exactly like the real ones. It keeps a log of every
// call with its arguments, answers with scripted statuses, readings and replies, and
// refuses sessions that it never opened or that were closed.
//
// Tests reach the control entry points (FakeMeter_*) by loading the same file, so both
// sides share this one instance. Built twice: once whole, once lacking one entry point of
// each library (FAKE_METER_PARTIAL).

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/FakePowerMeter/FakeMeterStatus.h"

namespace {

// Gathers all that the fake remembers in one value, so that FakeMeter_Reset restores every default
// by assigning a fresh one. A new field needs only an initializer here to be covered by the reset.
struct TFakeState {
  std::map<std::string, std::deque<std::int32_t>> Queued;
  std::map<std::string, std::int32_t> Fixed;
  // Sensor sessions, resource managers and VISA sessions share this table and one numbering.
  // Numbers start at 1, which leaves 0 free to mean "no manager".
  std::map<std::uint32_t, std::uint32_t> Sessions;  // session -> resource manager (0: none)
  std::uint32_t NextSession = 1;
  std::vector<std::string> Log;
  // Counts refusals for an unknown session only; a failure scripted by a test is not counted.
  std::int32_t Refused = 0;
  double Reading = 0;
  std::string Info = "NRP-Z21";
  std::map<std::string, std::string> Replies;
  // Kept apart from the text so that an empty scripted reply still counts as one: the read then
  // succeeds with 0 bytes instead of timing out.
  bool HasPendingReply = false;
  std::string PendingReply;
  std::map<std::string, std::int32_t> CompleteAfter;  // polls until the flag is set; -1 never
  // Counted by poll entry, not by session, so two sensors polled in turn advance the same count.
  std::map<std::string, std::int32_t> Polls;
  // What the sensor reads, when a test installed it, at the last correction frequency.
  double (*Provider)(double frequency, void* context) = nullptr;
  // Handed back to Provider as it came and not owned here: it must stay valid until the provider
  // is replaced or the state is reset.
  void* ProviderContext = nullptr;
  double CorrectionFrequency = 0;
};

// Created at the first call and shared by all entry points of this loaded library.
TFakeState& State() {
  static TFakeState state;
  return state;
}

// The poll names serve as log names and as keys of Polls and CompleteAfter, so a test must spell
// them exactly like this to script a completion.
constexpr const char* MeasurementPoll = "rsnrpz_chan_isMeasurementComplete";
constexpr const char* ZeroingPoll = "rsnrpz_chans_isZeroingComplete";

// Takes a size because a written buffer may hold NUL bytes and need not end in one. The bytes 'A',
// 0x0A, 0x01 come out as A, \n, \x01 within quotes, which keeps a log entry on one line.
std::string Quote(const char* bytes, std::size_t size) {
  std::string text = "\"";
  for (std::size_t i = 0; i < size; ++i) {
    // Where char is signed, a byte such as 0xE9 would be negative and print as FFFFFFE9; unsigned,
    // it gives E9.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') text += "\\n";
    else if (c == '\r') text += "\\r";
    else if (c == '"' || c == '\\') (text += '\\') += static_cast<char>(c);
    else if (c < 0x20 || c >= 0x7F) {
      // An escape takes four characters and the NUL, so 8 bytes suffice.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text + "\"";
}

// A null pointer is logged without quotes, which tells it from the text "null".
std::string Quote(const char* text) { return text ? Quote(text, std::strlen(text)) : "null"; }

// Gives the shortest fixed notation that reads back as the same double, whatever the locale: 1e9
// becomes 1000000000 and 0.5 stays 0.5. The buffer holds the extremes: 5e-324 takes 326
// characters. to_chars writes no NUL, hence the string is built from the end pointer.
std::string Number(double x) {
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed);
  return std::string(buffer, result.ptr);
}

// Integers match this overload exactly, so a 64-bit value does not pass through double and lose
// digits.
template <class I, class = std::enable_if_t<std::is_integral_v<I>>>
std::string Number(I x) {
  return std::to_string(x);
}

// Called by viSetAttribute alone, which the partial build leaves out; the attribute keeps that
// build free of an unused-function warning.
[[maybe_unused]] std::string Hex(std::uint32_t x) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", x);
  return buffer;
}

// Logs only whether a pointer was given, since an address would differ from run to run and no test
// could compare the line.
std::string Pointer(const void* p) { return p ? "&" : "null"; }

// The status of this call of `entry`: a queued one first, then the fixed one, else success.
std::int32_t ScriptedStatus(const char* entry) {
  TFakeState& s = State();
  auto queued = s.Queued.find(entry);
  // A used-up queue stays in the map, so finding it is not enough. With -1 and 0 queued and -5
  // fixed, four calls answer -1, 0, -5, -5.
  if (queued != s.Queued.end() && !queued->second.empty()) {
    std::int32_t status = queued->second.front();
    queued->second.pop_front();
    return status;
  }
  auto fixed = s.Fixed.find(entry);
  return fixed == s.Fixed.end() ? 0 : fixed->second;
}

// Logs the call and gives its status; a session the fake does not hold is refused.
std::int32_t Enter(const char* entry, const std::string& arguments, bool checkSession,
                   std::uint32_t session, std::int32_t refusal) {
  TFakeState& s = State();
  // Logged before the session check, so refused calls appear in the log too.
  s.Log.push_back(std::string(entry) + "(" + arguments + ")");
  // A refusal returns before the script is consulted: a queued status is not used up and waits for
  // the next accepted call.
  if (checkSession && !s.Sessions.count(session)) {
    ++s.Refused;
    return refusal;
  }
  return ScriptedStatus(entry);
}

std::int32_t EnterSensor(const char* entry, std::uint32_t session, const std::string& arguments) {
  return Enter(entry, arguments, true, session, FakeSensorInvalidSession);
}

std::int32_t EnterVisa(const char* entry, std::uint32_t session, const std::string& arguments) {
  return Enter(entry, arguments, true, session, FakeVisaInvalidObject);
}

// Numbers are not reused before a reset, so a closed session stays refused even after others are
// opened.
std::uint32_t OpenSession(std::uint32_t resourceManager) {
  TFakeState& s = State();
  std::uint32_t session = s.NextSession++;
  s.Sessions[session] = resourceManager;
  return session;
}

// Both callers come here only after the session was found in the table, so 0 never arrives; it
// would match every entry without a manager and erase them all.
void CloseSession(std::uint32_t session) {
  TFakeState& s = State();
  s.Sessions.erase(session);
  // Closing a resource manager closes every session opened through it.
  for (auto it = s.Sessions.begin(); it != s.Sessions.end();) {
    // erase returns the following element; advancing the erased iterator instead would be invalid.
    it = it->second == session ? s.Sessions.erase(it) : std::next(it);
  }
}

// Counts a poll since the last start and tells whether the operation is complete.
bool Poll(const char* entry) {
  TFakeState& s = State();
  // The first poll creates the count at 0, so it becomes 1 even if no start was made.
  std::int32_t polls = ++s.Polls[entry];
  auto after = s.CompleteAfter.find(entry);
  std::int32_t needed = after == s.CompleteAfter.end() ? 1 : after->second;
  // With 3 scripted, polls one and two give false, the third and later ones true. Unscripted
  // entries complete at the first poll, and a negative number never completes.
  return needed >= 0 && polls >= needed;
}

// A sensor operation that its poll entry follows: the polls count from its start.
std::int32_t StartPolled(const char* entry, std::uint32_t session, const char* poll) {
  const std::int32_t status = EnterSensor(entry, session, Number(session));
  // A refused or failed start leaves the count alone; a successful one makes the next operation
  // wait its full number of polls again.
  if (status >= 0) State().Polls[poll] = 0;
  return status;
}

std::int32_t PollCompletion(const char* poll, std::uint32_t session, const std::string& arguments,
                            std::uint16_t* complete) {
  const std::int32_t status = EnterSensor(poll, session, arguments);
  // A failed poll is not counted and leaves the flag untouched; neither is one without a place for
  // the flag, as Poll is then not called.
  if (status >= 0 && complete) *complete = Poll(poll) ? 1 : 0;
  return status;
}

}  // namespace

// C linkage keeps the names unmangled for dlsym, and default visibility exports them even when the
// build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

// ---- Control entry points -------------------------------------------------------------

FAKE_EXPORT void FakeMeter_Reset() { State() = TFakeState{}; }

// Stays in force until overwritten or reset; setting 0 brings success back. The name is not
// checked, so a misspelt one has no effect.
FAKE_EXPORT void FakeMeter_SetStatus(const char* entry, std::int32_t status) {
  State().Fixed[entry] = status;
}

FAKE_EXPORT void FakeMeter_QueueStatus(const char* entry, std::int32_t status) {
  State().Queued[entry].push_back(status);
}

FAKE_EXPORT void FakeMeter_SetReading(double watts) { State().Reading = watts; }

FAKE_EXPORT void FakeMeter_SetReadingProvider(double (*provider)(double frequency, void* context), void* context) {
  State().Provider = provider;
  State().ProviderContext = context;
}

FAKE_EXPORT void FakeMeter_SetInfo(const char* bytes, std::int32_t size) {
  State().Info.assign(bytes, static_cast<std::size_t>(size));
}

// The command must equal the written bytes in full, line ending included, for viWrite to find it.
FAKE_EXPORT void FakeMeter_SetReply(const char* command, const char* reply, std::int32_t size) {
  State().Replies[command].assign(reply, static_cast<std::size_t>(size));
}

FAKE_EXPORT void FakeMeter_SetCompleteAfter(const char* entry, std::int32_t polls) {
  State().CompleteAfter[entry] = polls;
}

FAKE_EXPORT std::int32_t FakeMeter_LogSize() { return static_cast<std::int32_t>(State().Log.size()); }

// The pointer is into the log itself and may dangle once another call is logged or the state is
// reset, so the caller must copy the text at once.
FAKE_EXPORT const char* FakeMeter_LogLine(std::int32_t index) {
  const auto& log = State().Log;
  return index >= 0 && static_cast<std::size_t>(index) < log.size() ? log[index].c_str() : nullptr;
}

FAKE_EXPORT std::int32_t FakeMeter_RefusedCalls() { return State().Refused; }

// Resource managers count as well: after viOpenDefaultRM and one viOpen the answer is 2.
FAKE_EXPORT std::int32_t FakeMeter_OpenSessions() {
  return static_cast<std::int32_t>(State().Sessions.size());
}

// ---- Power-sensor driver --------------------------------------------------------------

FAKE_EXPORT std::int32_t rsnrpz_init(const char* resource, std::uint16_t idQuery,
                                     std::uint16_t reset, std::uint32_t* session) {
  std::int32_t status = Enter("rsnrpz_init",
                              Quote(resource) + ", " + Number(idQuery) + ", " + Number(reset), false,
                              0, 0);
  // Warnings, which are positive, open a session like success does; a failure opens none and
  // leaves the caller's variable as it was.
  if (status >= 0 && session) *session = OpenSession(0);
  return status;
}

FAKE_EXPORT std::int32_t rsnrpz_chan_setCorrectionFrequency(std::uint32_t session,
                                                            std::int32_t channel, double frequency) {
  const std::int32_t status = EnterSensor("rsnrpz_chan_setCorrectionFrequency", session,
                                          Number(session) + ", " + Number(channel) + ", " + Number(frequency));
  // One frequency serves all sessions and channels: the last one accepted is what the provider
  // gets.
  if (status >= 0) State().CorrectionFrequency = frequency;
  return status;
}

FAKE_EXPORT std::int32_t rsnrpz_chans_initiate(std::uint32_t session) {
  return StartPolled("rsnrpz_chans_initiate", session, MeasurementPoll);
}

FAKE_EXPORT std::int32_t rsnrpz_chan_isMeasurementComplete(std::uint32_t session,
                                                           std::int32_t channel,
                                                           std::uint16_t* complete) {
  return PollCompletion(MeasurementPoll, session, Number(session) + ", " + Number(channel), complete);
}

FAKE_EXPORT std::int32_t rsnrpz_meass_fetchMeasurement(std::uint32_t session, std::int32_t channel,
                                                       double* value) {
  std::int32_t status = EnterSensor("rsnrpz_meass_fetchMeasurement", session,
                                    Number(session) + ", " + Number(channel));
  // Fetching does not look at the polls, so a value comes back even before completion was
  // reported.
  if (status >= 0 && value) {
    const TFakeState& state = State();
    *value = state.Provider ? state.Provider(state.CorrectionFrequency, state.ProviderContext) : state.Reading;
  }
  return status;
}

FAKE_EXPORT std::int32_t rsnrpz_chans_zero(std::uint32_t session) {
  return StartPolled("rsnrpz_chans_zero", session, ZeroingPoll);
}

FAKE_EXPORT std::int32_t rsnrpz_chans_isZeroingComplete(std::uint32_t session,
                                                        std::uint16_t* complete) {
  return PollCompletion(ZeroingPoll, session, Number(session), complete);
}

#ifndef FAKE_METER_PARTIAL
// Only logs and answers. In the partial build a lookup of this name finds nothing.
FAKE_EXPORT std::int32_t rsnrpz_avg_configureAvgAuto(std::uint32_t session, std::int32_t channel,
                                                     std::int32_t resolution) {
  return EnterSensor("rsnrpz_avg_configureAvgAuto", session,
                     Number(session) + ", " + Number(channel) + ", " + Number(resolution));
}
#endif

FAKE_EXPORT std::int32_t rsnrpz_chan_info(std::uint32_t session, std::int32_t channel,
                                          const char* infoType, std::int32_t bufferSize,
                                          char* buffer) {
  std::int32_t status = EnterSensor("rsnrpz_chan_info", session,
                                    Number(session) + ", " + Number(channel) + ", " +
                                        Quote(infoType) + ", " + Number(bufferSize));
  if (status >= 0 && buffer && bufferSize > 0) {
    // Like a careless driver: the text is copied as it is, with a NUL only if it fits.
    const std::string& info = State().Info;
    std::size_t size = static_cast<std::size_t>(bufferSize);
    // With the default "NRP-Z21", a buffer of 4 receives "NRP-" and one of 7 the whole text, both
    // without a NUL; from 8 on it is terminated.
    std::memcpy(buffer, info.data(), std::min(size, info.size()));
    if (info.size() < size) buffer[info.size()] = '\0';
  }
  return status;
}

FAKE_EXPORT std::int32_t rsnrpz_close(std::uint32_t session) {
  std::int32_t status = EnterSensor("rsnrpz_close", session, Number(session));
  // A scripted failure of another value still closes the session; only the invalid-session status
  // leaves the table unchanged.
  if (status != FakeSensorInvalidSession) CloseSession(session);
  return status;
}

// ---- VISA ------------------------------------------------------------------------------

FAKE_EXPORT std::int32_t viOpenDefaultRM(std::uint32_t* resourceManager) {
  std::int32_t status = Enter("viOpenDefaultRM", "", false, 0, 0);
  if (status >= 0 && resourceManager) *resourceManager = OpenSession(0);
  return status;
}

FAKE_EXPORT std::int32_t viOpen(std::uint32_t resourceManager, const char* resource,
                                std::uint32_t accessMode, std::uint32_t openTimeout,
                                std::uint32_t* session) {
  std::int32_t status = EnterVisa("viOpen", resourceManager,
                                  Number(resourceManager) + ", " + Quote(resource) + ", " +
                                      Number(accessMode) + ", " + Number(openTimeout));
  // Recording the manager lets its closing take this session along; a later viClose of the session
  // is then refused and counted.
  if (status >= 0 && session) *session = OpenSession(resourceManager);
  return status;
}

FAKE_EXPORT std::int32_t viWrite(std::uint32_t session, const unsigned char* buffer,
                                 std::uint32_t count, std::uint32_t* written) {
  const char* bytes = reinterpret_cast<const char*>(buffer);
  std::int32_t status = EnterVisa("viWrite", session,
                                  Number(session) + ", " + Quote(bytes, count) + ", " +
                                      Number(count) + ", " + Pointer(written));
  if (status >= 0) {
    TFakeState& s = State();
    auto reply = s.Replies.find(std::string(bytes, count));
    // Each successful write replaces what was pending: after a command without a scripted reply,
    // an earlier unread reply is gone and the next read times out.
    s.HasPendingReply = reply != s.Replies.end();
    if (s.HasPendingReply) s.PendingReply = reply->second;
    if (written) *written = count;
  }
  return status;
}

FAKE_EXPORT std::int32_t viRead(std::uint32_t session, unsigned char* buffer, std::uint32_t count,
                                std::uint32_t* received) {
  std::int32_t status = EnterVisa("viRead", session,
                                  Number(session) + ", " + Number(count) + ", " + Pointer(received));
  // Cleared ahead of the failure returns, so a failed or timed-out read reports 0 bytes.
  if (received) *received = 0;
  if (status < 0) return status;
  TFakeState& s = State();
  // Nothing was asked that the meter answers: it stays silent until the time-out.
  if (!s.HasPendingReply) return FakeVisaTimeout;
  std::uint32_t size = static_cast<std::uint32_t>(std::min<std::size_t>(count, s.PendingReply.size()));
  std::memcpy(buffer, s.PendingReply.data(), size);
  if (received) *received = size;
  // A reply serves one read. If 4 bytes of a 10-byte reply are read, the other 6 are dropped and
  // the next read times out.
  s.HasPendingReply = false;
  return status;
}

#ifndef FAKE_METER_PARTIAL
FAKE_EXPORT std::int32_t viSetAttribute(std::uint32_t session, std::uint32_t attribute,
                                        std::uint64_t value) {
  // The value is logged as signed, so 64 one-bits show as -1.
  return EnterVisa("viSetAttribute", session,
                   Number(session) + ", " + Hex(attribute) + ", " +
                       Number(static_cast<std::int64_t>(value)));
}
#endif

FAKE_EXPORT std::int32_t viGpibControlREN(std::uint32_t session, std::uint16_t mode) {
  return EnterVisa("viGpibControlREN", session, Number(session) + ", " + Number(mode));
}

FAKE_EXPORT std::int32_t viClose(std::uint32_t object) {
  std::int32_t status = EnterVisa("viClose", object, Number(object));
  // Applies to sessions and managers alike, under the same rule as rsnrpz_close.
  if (status != FakeVisaInvalidObject) CloseSession(object);
  return status;
}
