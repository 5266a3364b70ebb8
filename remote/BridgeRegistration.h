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
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
// the portmapper still has on the port recorded is removed, then the record. A record of
// another group stays. The number of mappings removed.
int ForgetBridgeRegistration(IPortmapper& portmapper, const std::string& path, long group);

// The bridge's portmapper: every mapping is recorded before it is made, and dropped from
// the record once removed; the record it wrote goes when it holds none, and when this
// ends.
class TRecordedPortmapper final : public IPortmapper {
 public:
  explicit TRecordedPortmapper(std::unique_ptr<IPortmapper> inner) : Inner(std::move(inner)) {}
  ~TRecordedPortmapper() override;
  // Where the record is kept, and the group it names; none until this is called.
  void KeepRecord(const std::string& path, long group);

  bool Answers() override { return Inner->Answers(); }
  bool Set(std::uint32_t program, std::uint32_t version, std::uint16_t port) override;
  void Unset(std::uint32_t program, std::uint32_t version) override;
  std::uint16_t Lookup(std::uint32_t program, std::uint32_t version) override {
    return Inner->Lookup(program, version);
  }
  bool Ping(std::uint16_t port, std::uint32_t program, std::uint32_t version) override {
    return Inner->Ping(port, program, version);
  }

 private:
  void Save();

  std::unique_ptr<IPortmapper> Inner;
  std::string Path;
  TBridgeRegistration Record;
  bool Wrote = false;
};
