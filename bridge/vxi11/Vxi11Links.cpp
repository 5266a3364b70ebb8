/*
 * Links live in a map keyed by lid, and a single LockHolder value names the link that has the
 * lock, 0 meaning none. Destroy clears both together, and DropConnection goes through it, so a
 * removed link leaves no lock behind.
 */
#include "bridge/vxi11/Vxi11Links.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsOurDevice(const std::string& device) {
  static constexpr char Name[] = "inst0";
  // sizeof counts the terminator, so the length must be 5; checking it first keeps std::equal
  // inside Name.
  if (device.size() != sizeof Name - 1) return false;
  return std::equal(device.begin(), device.end(), Name, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace

Vxi11Error Vxi11Links::Create(std::uint64_t conn, std::int32_t clientId, const std::string& device,
                              std::int32_t& lid) {
  if (!IsOurDevice(device)) return Vxi11Error::DeviceNotAccessible;
  if (Table.size() >= MaxLinks) return Vxi11Error::OutOfResources;
  // Lids are not reused soon, so a late call on a destroyed link finds no other link.
  do {
    // After INT32_MAX numbering restarts at 1, skipping 0, which means unlocked.
    LastLid = LastLid == INT32_MAX ? 1 : LastLid + 1;
  } while (Table.count(LastLid) != 0);
  lid = LastLid;
  Table.emplace(lid, Link{conn, clientId, false, {}});
  return Vxi11Error::NoError;
}

Vxi11Error Vxi11Links::Destroy(std::int32_t lid) {
  if (Table.erase(lid) == 0) return Vxi11Error::InvalidLinkIdentifier;
  if (LockHolder == lid) LockHolder = 0;
  return Vxi11Error::NoError;
}

std::vector<std::int32_t> Vxi11Links::DropConnection(std::uint64_t conn) {
  std::vector<std::int32_t> dropped;
  for (const auto& [lid, link] : Table) {
    if (link.Conn == conn) dropped.push_back(lid);
  }
  // Erasing waits until the scan is over, because it would invalidate the loop's iterator.
  for (const std::int32_t lid : dropped) Destroy(lid);
  return dropped;
}

Vxi11Links::Link* Vxi11Links::Find(std::int32_t lid) {
  auto it = Table.find(lid);
  return it == Table.end() ? nullptr : &it->second;
}

bool Vxi11Links::TryLock(std::int32_t lid) {
  // The table is not consulted here: the caller passes a live lid.
  if (!MayAct(lid)) return false;
  LockHolder = lid;
  return true;
}

Vxi11Error Vxi11Links::Unlock(std::int32_t lid) {
  if (Table.count(lid) == 0) return Vxi11Error::InvalidLinkIdentifier;
  if (LockHolder != lid) return Vxi11Error::NoLockHeldByThisLink;
  LockHolder = 0;
  return Vxi11Error::NoError;
}
