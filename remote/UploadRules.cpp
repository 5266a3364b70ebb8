#include "remote/UploadRules.h"

#include <algorithm>
#include <tuple>

TServedClock::TServedClock(const IClock& clock) : Time(clock), LastLookMs(clock.NowMs()) {}

std::int64_t TServedClock::NowMs() {
  const std::int64_t now = Time.NowMs();
  // A tick comes every ServedTickMs while anything is judged; a longer gap is a stretch in
  // which the loop ran something else (or, with nothing judged, nothing: then it does not
  // matter).
  if (now - LastLookMs > ServedTickMs) UnservedMs += now - LastLookMs - ServedTickMs;
  LastLookMs = std::max(LastLookMs, now);
  return now - UnservedMs;
}

std::int64_t TServedClock::LoopMsAt(std::int64_t servedMs) {
  const std::int64_t served = NowMs();
  return Time.NowMs() + std::max<std::int64_t>(0, servedMs - served);
}

TUploadRules::TUploadRules(IEventLoop& loop, std::function<bool()> anyUnfinished)
    : Loop(loop), AnyUnfinished(std::move(anyUnfinished)), Served(loop.clock()) {}

TUploadRules::~TUploadRules() {
  if (Ticker) Loop.stopTimer(Ticker);
}

void TUploadRules::Grew(TUploadState& s, std::size_t buffered, std::size_t reserve) {
  const std::int64_t now = Served.NowMs();
  s.GrewMs = now;
  if (reserve == 0 || s.WindowSinceBytes >= reserve) return;
  // Each window asks MinUploadBytes, or the rest of the frame when less is left.
  const std::size_t due = std::min(MinUploadBytes, reserve - s.WindowSinceBytes);
  if (buffered < s.WindowSinceBytes + due) return;
  s.WindowSinceMs = now;
  s.WindowSinceBytes = buffered;
  s.KeptRate = true;
}

void TUploadRules::Admitted(TUploadState& s, std::size_t buffered) {
  LeftLine(s);
  // Held back until now, whatever it did meanwhile: its windows start here.
  s.GrewMs = Served.NowMs();
  s.WindowSinceMs = s.GrewMs;
  s.WindowSinceBytes = buffered;
  s.KeptRate = false;
}

void TUploadRules::StartWaiting(TUploadState& s) {
  s.WaitsForRoom = true;
  // A frame offered room that did not fit keeps its place in line.
  if (s.WaitOrder != 0) return;
  s.WaitOrder = ++LastWaitOrder;
  // Its bytes may have waited behind a full queue: its wait starts now.
  s.GrewMs = Served.NowMs();
}

void TUploadRules::LeftLine(TUploadState& s) {
  s.WaitsForRoom = false;
  s.WaitOrder = 0;
}

void TUploadRules::KeepTime(bool unfinished) {
  if (!unfinished || Ticker) return;
  Served.NowMs();
  Ticker = Loop.startTimer(ServedTickMs, true, [this] {
    Served.NowMs();
    if (AnyUnfinished && AnyUnfinished()) return;
    Loop.stopTimer(Ticker);
    Ticker = 0;
  });
}

bool TUploadRules::Ready(const TUploadView& v) {
  return v.Whole > 0 && v.Buffered >= std::min(ReadAheadBytes, v.Whole);
}

std::size_t TUploadRules::ReadAhead(const TUploadView& v) {
  return v.Buffered < ReadAheadBytes ? ReadAheadBytes - v.Buffered : 0;
}

std::pair<bool, std::uint64_t> TUploadRules::Rank(const TUploadView& v) const {
  return {!Ready(v), v.State->WaitOrder != 0 ? v.State->WaitOrder : LastWaitOrder + 1};
}

std::vector<int> TUploadRules::InLine(const std::vector<TUploadView>& all) const {
  std::vector<std::tuple<std::pair<bool, std::uint64_t>, int>> waiting;
  for (const TUploadView& v : all)
    if (v.State->WaitsForRoom && v.Open) waiting.emplace_back(Rank(v), v.Id);
  std::sort(waiting.begin(), waiting.end());
  std::vector<int> ids;
  for (const auto& [rank, id] : waiting) ids.push_back(id);
  return ids;
}

bool TUploadRules::OthersAhead(const std::vector<TUploadView>& all, const TUploadView& mine) const {
  const auto rank = Rank(mine);
  return std::any_of(all.begin(), all.end(), [&](const TUploadView& v) {
    return v.Id != mine.Id && v.State->WaitsForRoom && v.Open && Rank(v) < rank;
  });
}

bool TUploadRules::KeepsRate(const TUploadView& v) {
  const TUploadState& s = *v.State;
  if (s.KeptRate) return true;
  const std::size_t due = std::min(MinUploadBytes, v.Reserve - std::min(v.Reserve, s.WindowSinceBytes));
  return 2 * (v.Buffered - std::min(v.Buffered, s.WindowSinceBytes)) >= due;
}

bool TUploadRules::Stopped(const TUploadView& v) {
  if (!v.Uploading()) return false;
  const std::int64_t inWindow = Served.NowMs() - v.State->WindowSinceMs;
  if (inWindow < StalledUploadMs) return false;
  return inWindow >= StalledUploadMs + UploadLateMs || !KeepsRate(v);
}

std::int64_t TUploadRules::StoppedDueMs(const TUploadView& v) {
  const std::int64_t end = v.State->WindowSinceMs + StalledUploadMs;
  // A drip is judged when its window ends; past that, or once it shows the rate, the
  // lateness a rate-keeper is given.
  const bool drips = !KeepsRate(v) && Served.NowMs() < end;
  return Served.LoopMsAt(drips ? end : end + UploadLateMs);
}

std::vector<int> TUploadRules::StoppedInLine(const std::vector<TUploadView>& all, int except,
                                             std::int64_t& lookAgainMs) {
  lookAgainMs = 0;
  const std::int64_t now = Served.NowMs();
  // Counted once, not per frame: only a close below takes a frame out of line meanwhile.
  std::size_t inLine = static_cast<std::size_t>(
      std::count_if(all.begin(), all.end(), [](const TUploadView& v) { return v.State->WaitsForRoom; }));
  std::vector<int> stopped;
  for (const TUploadView& v : all) {
    if (!v.State->WaitsForRoom || !v.Judged() || Ready(v)) continue;
    // A stopped upload in line is judged only while another frame waits with it.
    if (inLine < 2) continue;
    if (now - v.State->GrewMs >= StalledUploadMs && v.Id != except) {
      stopped.push_back(v.Id);
      --inLine;
      continue;
    }
    const std::int64_t due = Served.LoopMsAt(v.State->GrewMs + StalledUploadMs);
    lookAgainMs = lookAgainMs == 0 ? due : std::min(lookAgainMs, due);
  }
  return stopped;
}

int TUploadRules::ForRoom(const std::vector<TUploadView>& all, int except, bool stalled,
                          const std::function<bool(int id)>& nonReader, bool& stopped) {
  int largest = 0;
  std::size_t most = 0;
  stopped = false;
  for (const TUploadView& v : all) {
    if (v.Id == except || !v.Judged() || v.Held <= most) continue;
    // A non-reader gives way whatever its next frame holds so far.
    const bool deaf = nonReader(v.Id);
    const bool halted = !deaf && stalled && Stopped(v);
    if (!deaf && !halted) continue;
    most = v.Held;
    largest = v.Id;
    stopped = halted;
  }
  return largest;
}

void TUploadRules::Lapse() {
  const std::int64_t now = Loop.clock().NowMs();
  std::erase_if(Stoppers, [now](const TStopper& e) { return now - e.LastMs >= StoppedClientMs; });
  std::erase_if(Claims, [now](const TClaim& e) { return now - e.LastMs >= PlaceClaimMs; });
}

void TUploadRules::StoppedClient(std::int64_t pid) {
  Lapse();
  TStopper entry{pid, 0, Loop.clock().NowMs()};
  if (const auto it = std::find_if(Stoppers.begin(), Stoppers.end(), [pid](const TStopper& e) { return e.Pid == pid; });
      it != Stoppers.end()) {
    entry.Stops = it->Stops;
    Stoppers.erase(it);
  }
  ++entry.Stops;
  if (Stoppers.size() >= StoppedClientsKept) Stoppers.pop_front();
  Stoppers.push_back(entry);
}

std::size_t TUploadRules::Stops(std::int64_t pid) {
  Lapse();
  return StopsOf(pid);
}

std::size_t TUploadRules::StopsOf(std::int64_t pid) const {
  const auto it = std::find_if(Stoppers.begin(), Stoppers.end(), [pid](const TStopper& e) { return e.Pid == pid; });
  return it == Stoppers.end() ? 0 : it->Stops;
}

void TUploadRules::Refused(std::int64_t pid) {
  Lapse();
  const std::int64_t now = Loop.clock().NowMs();
  TClaim claim{pid, now, now};
  if (const auto it = std::find_if(Claims.begin(), Claims.end(), [pid](const TClaim& e) { return e.Pid == pid; });
      it != Claims.end()) {
    claim.SinceMs = it->SinceMs;
    Claims.erase(it);
  }
  if (Claims.size() >= StoppedClientsKept) Claims.pop_front();
  Claims.push_back(claim);
}

void TUploadRules::Placed(std::int64_t pid) {
  std::erase_if(Claims, [pid](const TClaim& e) { return e.Pid == pid; });
}

std::size_t TUploadRules::ClaimsAhead(std::int64_t pid, const std::function<std::size_t(std::int64_t)>& held) {
  Lapse();
  if (Claims.empty()) return 0;
  // Fewer places held first, then fewer stops, then the earlier claim; a connection
  // without a claim goes after every claim like its own.
  const auto rank = [&](std::int64_t who, std::int64_t since) { return std::make_tuple(held(who), StopsOf(who), since); };
  std::int64_t since = Loop.clock().NowMs();
  for (const TClaim& c : Claims)
    if (c.Pid == pid) since = c.SinceMs;
  const auto mine = rank(pid, since);
  return static_cast<std::size_t>(std::count_if(Claims.begin(), Claims.end(), [&](const TClaim& c) {
    return c.Pid != pid && rank(c.Pid, c.SinceMs) < mine;
  }));
}

std::vector<TUploadRules::TPlace> TUploadRules::ForPlace(const std::vector<TUploadView>& all, std::int64_t pid,
                                                         const std::function<bool(int id)>& unread) {
  const std::int64_t now = Served.NowMs();
  const auto held = [&all](std::int64_t who) {
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [who](const TUploadView& v) { return v.Judged() && v.Pid == who; }));
  };
  // Those that stopped of their own accord, then ready frames in line that left nothing
  // unread, then calls held in line of clients over their share; each group stopped
  // longest first.
  std::vector<std::tuple<int, std::int64_t, int>> found;
  for (const TUploadView& v : all) {
    if (!v.Judged() || !v.Quiet || !v.Unfinished()) continue;
    const std::int64_t still = now - v.State->GrewMs;
    int group = 0;
    if (v.Uploading()) {
      // The rate rule, with the lateness it gives a sender that kept the rate.
      if (!Stopped(v)) continue;
    } else {
      if (still < StalledUploadMs) continue;
      // A ready frame in line did not grow because we stopped reading it. One whose
      // sender has sent more than we took may be blocked by us, however small its
      // pieces: no stopped upload, it keeps its place while its client keeps to its share.
      if (v.State->WaitOrder != 0 && Ready(v)) {
        group = 1;
        if (unread(v.Id)) {
          if (v.Pid == pid || held(v.Pid) <= PlaceShare || held(pid) >= PlaceShare) continue;
          group = 2;
        }
      }
    }
    found.emplace_back(group, -still, v.Id);
  }
  std::sort(found.begin(), found.end());
  std::vector<TPlace> places;
  for (const auto& [group, still, id] : found) places.push_back({id, group == 2});
  return places;
}
