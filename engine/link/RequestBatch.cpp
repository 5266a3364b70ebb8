/*
 * Wraps requests into shared immutable batches, and picks the last control requests out of
 * abandoned ones to follow a resync marker.
 */
#include "engine/link/RequestBatch.h"

#include <utility>

TSharedBatch MakeBatch(TRequestBatch requests) {
  return std::make_shared<const TRequestBatch>(std::move(requests));
}

TSharedBatch MakeBatch(const TCmdRequest& request) { return MakeBatch(TRequestBatch{request}); }

TKeptRequests KeepControlRequests(const std::deque<TSharedBatch>& batches) {
  TKeptRequests kept;
  for (const TSharedBatch& batch : batches) {
    if (!batch) continue;
    for (const TCmdRequest& request : *batch) {
      switch (request.Code()) {
        case scInit:
          // Overwriting keeps the latest: of two scInit requests in the queue, only the second
          // survives.
          kept.Init = request;
          break;
        case scReferenceSource:
          kept.ReferenceSource = request;
          break;
        case scRFOut:
          kept.RFOut = request;
          break;
        default:
          break;
      }
    }
  }
  return kept;
}

std::vector<TSharedBatch> ResyncBatches(std::uint16_t counter, const TKeptRequests& kept) {
  // The marker must go first, because TReplyQueue drops every reply that arrives ahead of its
  // echo.
  std::vector<TSharedBatch> batches{MakeBatch(MakeResyncMarkerRequest(counter))};
  for (const auto& request : {kept.Init, kept.ReferenceSource, kept.RFOut}) {
    if (request) batches.push_back(MakeBatch(*request));
  }
  return batches;
}
