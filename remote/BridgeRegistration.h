#pragma once
// The record of what the remote-control bridge registered with the system's portmapper,
// as both sides reach it. rpcbind keeps a mapping until someone removes it, so a bridge
// that is killed or crashes leaves its programs mapped to a dead port, and a controller
// gets "connection refused" instead of "program not registered". The bridge writes the
// record beside its presence socket before it makes each mapping and rewrites it as they
// go; when its main program finds it ended with the record still there, it removes each
// mapping that still names the port the record names (one another server made since
// stays), then the record. Qt-free.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/EventLoop.h"
#include "remote/Portmapper.h"

// The record's name, in the folder of the presence socket.
inline constexpr const char* BridgeRegistrationName = "KVEZOGPIB_6DF23ADF_467C_416A_9E3C_BD8CBF412423.portmap";

// The record beside the presence socket at `presencePath`.
std::string BridgeRegistrationPath(const std::string& presencePath);

struct TPortMapping {
  std::uint32_t Program = 0;
  std::uint32_t Version = 0;
  std::uint16_t Port = 0;
  bool operator==(const TPortMapping&) const = default;
};

struct TBridgeRegistration {
  // The bridge's process group: the pid its main program started it with.
  long Group = 0;
  std::vector<TPortMapping> Mappings;
  bool operator==(const TBridgeRegistration&) const = default;
};

// Replaces the record at `path` (mode 0600, renamed into place, never through a link);
// false when it could not be written.
bool WriteBridgeRegistration(const std::string& path, const TBridgeRegistration& record);
// The record at `path`; nothing when there is none, or it is no regular file of ours in
// the record's form.
std::optional<TBridgeRegistration> ReadBridgeRegistration(const std::string& path);
// For the bridge of process group `group` that has ended: each mapping of its record that
// the portmapper still has on the port recorded is removed, then the record once every
// mapping was seen removed or gone. A record of another group stays. The number of
// mappings removed.
int ForgetBridgeRegistration(IPortmapper& portmapper, const std::string& path, long group);

// What removing a record's mappings came to: how many went, and whether every mapping was
// seen removed or seen gone (mapped to no port or to another). When not, the record stays
// for a later try: the portmapper did not answer the first call, a look-up or a removal
// (rpcbind stopped in between), or refused the removal.
struct TForgetResult {
  int Removed = 0;
  bool Reached = false;
};
// Each mapping of `record` the portmapper still has on the port recorded is removed. Blocks
// on the portmapper's client, a second per call at most (PortmapperAnswerMs); the first
// call left unanswered ends the try, so a portmapper that stops holds it about a second.
TForgetResult ForgetMappings(IPortmapper& portmapper, const TBridgeRegistration& record);

// Takes back, off the loop, what ended bridges left registered: the portmapper's client
// blocks, and a portmapper that is stopped would hold the program's loop for seconds. One
// clean-up runs at a time, on a thread of its own, and reports on the loop; a record whose
// portmapper did not answer is kept and tried again at Retry (the next bridge start) and
// every RetryMs meanwhile. The record's file goes once its mappings are gone, if it still
// names that group (a new bridge writes its own in its place). Loop thread only.
class TBridgeRegistrationCleanup {
 public:
  static constexpr std::int64_t RetryMs = 10'000;
  // Both outlive this.
  TBridgeRegistrationCleanup(IEventLoop& loop, IPortmapper& portmapper);
  // Waits for a clean-up under way: about a second when the portmapper stopped (its first
  // call left unanswered ends the whole clean-up), a second per call at most.
  ~TBridgeRegistrationCleanup();
  TBridgeRegistrationCleanup(const TBridgeRegistrationCleanup&) = delete;
  TBridgeRegistrationCleanup& operator=(const TBridgeRegistrationCleanup&) = delete;

  // The bridge of process group `group` ended: its record at `path`, if it left one, is
  // read now and its mappings removed off the loop.
  void Reaped(const std::string& path, long group);
  // Tries the records kept now, or as soon as the clean-up under way reports.
  void Retry();
  // Records kept or being cleaned up.
  std::size_t Pending() const { return Waiting.size() + Running.size(); }
  // Whether a clean-up is under way off the loop (its report not yet in).
  bool Busy() const { return !Running.empty(); }
  // On the loop, after a clean-up that removed mappings: how many.
  std::function<void(int removed)> OnRemoved;

 private:
  struct TPending {
    std::string Path;
    TBridgeRegistration Record;
  };
  void Start();
  void Done(std::vector<TForgetResult> results);

  IEventLoop& Loop;
  IPortmapper& Portmapper;
  std::vector<TPending> Waiting;
  std::vector<TPending> Running;
  std::thread Worker;
  TTimerId RetryTimer = 0;
  bool RetryAsked = false;
  std::shared_ptr<bool> Alive = std::make_shared<bool>(true);
};

// The bridge's portmapper: every mapping is recorded before it is asked, dropped from the
// record when the portmapper answered that it refused it or once it answered its removal
// (an unanswered request stays: the portmapper may make it when it goes on); the record it wrote goes when it
// holds none. One that still holds a mapping when this ends (the portmapper did not answer
// its removal, or was not asked) stays for the main program to take back.
class TRecordedPortmapper final : public IPortmapper {
 public:
  explicit TRecordedPortmapper(std::unique_ptr<IPortmapper> inner) : Inner(std::move(inner)) {}
  ~TRecordedPortmapper() override;
  // Where the record is kept, and the group it names; none until this is called.
  void KeepRecord(const std::string& path, long group);

  bool Answers() override { return Inner->Answers(); }
  bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) override;
  bool Unset(std::uint32_t program, std::uint32_t version) override;
  std::optional<std::uint16_t> Lookup(std::uint32_t program, std::uint32_t version) override {
    return Inner->Lookup(program, version);
  }
  bool Ping(std::uint16_t port, std::uint32_t program, std::uint32_t version) override {
    return Inner->Ping(port, program, version);
  }
  bool LastCallUnanswered() const override { return Inner->LastCallUnanswered(); }

 private:
  void Save();

  std::unique_ptr<IPortmapper> Inner;
  std::string Path;
  TBridgeRegistration Record;
  bool Wrote = false;
};
