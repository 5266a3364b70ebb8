#pragma once
// The core channel's links and the device's one exclusive lock, without any I/O: which
// link may act now, and what creating, locking and closing do. Waiting for the lock is
// the server's business; this table only says whether it is free for a link.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bridge/vxi11/Vxi11Messages.h"

class Vxi11Links {
 public:
  static constexpr std::size_t MaxLinks = 16;

  struct Link {
    std::uint64_t Conn = 0;
    std::int32_t ClientId = 0;
    bool SrqEnabled = false;
    std::vector<std::uint8_t> SrqHandle;
    bool DiscardUntilEnd = false;  // its unfinished message expired: the rest is refused
  };

  // Checks the device name ("inst0", case ignored) and the count; the new lid or an error.
  Vxi11Error Create(std::uint64_t conn, std::int32_t clientId, const std::string& device, std::int32_t& lid);
  Vxi11Error Destroy(std::int32_t lid);
  // Destroys every link of a closed connection and frees the lock one of them held; the
  // lids destroyed.
  std::vector<std::int32_t> DropConnection(std::uint64_t conn);

  Link* Find(std::int32_t lid);
  std::size_t Count() const { return Table.size(); }
  const std::map<std::int32_t, Link>& All() const { return Table; }

  // True when no other link holds the lock.
  bool MayAct(std::int32_t lid) const { return LockHolder == 0 || LockHolder == lid; }
  // Takes the lock if free (or already held by the link); false when another holds it.
  bool TryLock(std::int32_t lid);
  Vxi11Error Unlock(std::int32_t lid);
  std::int32_t Holder() const { return LockHolder; }

 private:
  std::map<std::int32_t, Link> Table;
  std::int32_t LastLid = 0;
  std::int32_t LockHolder = 0;  // 0: unlocked; lids start at 1
};
