#pragma once
// Request batches as the scanner hands them to the writer: an immutable array of request
// records shared between the one who built it, the writer's queue and the write in
// progress. A batch therefore lives for as long as any of them still needs its bytes, and
// the scanner replaces a batch by building a new one, never by changing a queued one.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/link/UsbProtocol.h"

using TRequestBatch = std::vector<TCmdRequest>;
using TSharedBatch = std::shared_ptr<const TRequestBatch>;

TSharedBatch MakeBatch(TRequestBatch requests);
TSharedBatch MakeBatch(const TCmdRequest& request);

// The control requests that must reach the instrument even when the batches that carry
// them are abandoned: the last hardware init, the last reference-source choice and the last
// RF-output switch, in queue order. Each sets a state, so one that may have reached the
// instrument already is sent again rather than lost.
struct TKeptRequests {
  std::optional<TCmdRequest> Init;
  std::optional<TCmdRequest> ReferenceSource;
  std::optional<TCmdRequest> RFOut;
};

// Looks at every request of every batch; everything else (points, setups, end of batch,
// trigger arming, status) is dropped with its batch.
TKeptRequests KeepControlRequests(const std::deque<TSharedBatch>& batches);

// What replaces the abandoned batches: the marker with the counter, then the kept requests
// in fresh one-request batches, init, reference source, RF output.
std::vector<TSharedBatch> ResyncBatches(std::uint16_t counter, const TKeptRequests& kept);
