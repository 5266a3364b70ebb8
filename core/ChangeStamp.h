#pragma once
// Which state of an object's contents a reader last saw, without a copy of them: the
// object counts its changes (TChangeCount) and a reader keeps the stamp it read
// (TChangeStamp). Equal stamps mean equal contents; a stamp that moved means only that
// something was written since, perhaps the same values again.

#include <atomic>
#include <cstdint>

struct TChangeStamp {
  // Which object, or which copy of one: never the same for two objects made in one run,
  // so an object made where a freed one lay starts with a stamp no reader saw.
  std::uint64_t Origin = 0;
  // Changes counted since.
  std::uint64_t Count = 0;
  friend bool operator==(const TChangeStamp&, const TChangeStamp&) = default;
};

// Held by the object, counted at every change of what its readers see. A copy or an
// assignment is a new origin: the contents came from elsewhere.
class TChangeCount {
 public:
  TChangeCount() : Stamp{NextOrigin(), 0} {}
  TChangeCount(const TChangeCount&) : Stamp{NextOrigin(), 0} {}
  TChangeCount& operator=(const TChangeCount&) {
    Stamp = {NextOrigin(), 0};
    return *this;
  }
  ~TChangeCount() = default;

  void Count() { ++Stamp.Count; }
  TChangeStamp Now() const { return Stamp; }

 private:
  static std::uint64_t NextOrigin() {
    static std::atomic<std::uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  TChangeStamp Stamp;
};
