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
  s.AdmittedAtOnce = s.WaitOrder == 0;
  LeftLine(s);
  // Held back until now, whatever it did meanwhile: its windows start here.
  s.GrewMs = Served.NowMs();
  s.WindowSinceMs = s.GrewMs;
  s.WindowSinceBytes = buffered;
  s.KeptRate = false;
}

void TUploadRules::Accepted(TUploadState& s) {
  // It owes its greeting from now on, however it drips it.
  s.GrewMs = Served.NowMs();
  s.BeganMs = s.GrewMs;
  s.QuietSinceMs = s.GrewMs;
  KeepTime(true);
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
    if (v.State->WaitsForRoom && v.Open()) waiting.emplace_back(Rank(v), v.Id);
  std::sort(waiting.begin(), waiting.end());
  std::vector<int> ids;
  for (const auto& [rank, id] : waiting) ids.push_back(id);
  return ids;
}

bool TUploadRules::OthersAhead(const std::vector<TUploadView>& all, const TUploadView& mine) const {
  const auto rank = Rank(mine);
  return std::any_of(all.begin(), all.end(), [&](const TUploadView& v) {
    return v.Id != mine.Id && v.State->WaitsForRoom && v.Open() && Rank(v) < rank;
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

bool TUploadRules::StoppedForPlace(const TUploadView& v) {
  if (Stopped(v)) return true;
  const TUploadState& s = *v.State;
  // Idle time keeps a place, but it is no credit toward a frame begun after it: the
  // session's idle while and that frame's first window together are the StalledUploadMs
  // that a frame begun at once would have, as a length begun after an idle while is due
  // PrefixDueMs after its first byte. A frame held back by us is judged from its admission.
  if (!v.Uploading() || s.KeptRate || !s.AdmittedAtOnce || s.QuietSinceMs > s.BeganMs) return false;
  const std::int64_t end = std::max(s.QuietSinceMs + StalledUploadMs, s.BeganMs + PrefixDueMs);
  const std::int64_t now = Served.NowMs();
  if (now < end) return false;
  return now >= end + UploadLateMs || !KeepsRate(v);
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
    // What it owes by now is its read-ahead, whatever it dripped of it.
    if (now - v.State->BeganMs >= StalledUploadMs && v.Id != except) {
      stopped.push_back(v.Id);
      --inLine;
      continue;
    }
    const std::int64_t due = Served.LoopMsAt(v.State->BeganMs + StalledUploadMs);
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
  while (!ClaimAge.empty()) {
    const auto it = Clients.find(ClaimAge.front());
    if (now - it->second.LastRefusedMs < PlaceClaimMs) break;
    DropClaim(it);
  }
  while (!StopAge.empty()) {
    const auto it = Clients.find(StopAge.front());
    if (now - it->second.LastStopMs < StoppedClientMs && StopAge.size() <= StopsKept) break;
    StopAge.pop_front();
    it->second.Stopped = false;
    // A client that still claims keeps its count: it knocked again, it did not go away.
    ForgetIfDone(it);
  }
}

void TUploadRules::DropClaim(std::unordered_map<std::int64_t, TClient>::iterator it) {
  TClient& c = it->second;
  if (!c.Claiming) return;
  ClaimRank.erase(KeyOf(it->first, c));
  ClaimAge.erase(c.ClaimAt);
  c.Claiming = false;
  ForgetIfDone(it);
}

void TUploadRules::ForgetIfDone(std::unordered_map<std::int64_t, TClient>::iterator it) {
  if (it->second.Claiming || it->second.Stopped) return;
  Clients.erase(it);
}

void TUploadRules::StoppedClient(std::int64_t pid) {
  Lapse();
  const std::int64_t now = Loop.clock().NowMs();
  TClient& c = Clients[pid];
  if (c.Claiming) ClaimRank.erase(KeyOf(pid, c));
  ++c.Stops;
  c.LastStopMs = now;
  if (c.Stopped) StopAge.erase(c.StopAt);
  c.StopAt = StopAge.insert(StopAge.end(), pid);
  c.Stopped = true;
  if (c.Claiming) ClaimRank.insert(KeyOf(pid, c));
  Lapse();
}

std::size_t TUploadRules::Stops(std::int64_t pid) {
  Lapse();
  const auto it = Clients.find(pid);
  return it == Clients.end() ? 0 : it->second.Stops;
}

std::size_t TUploadRules::Claims() {
  Lapse();
  return ClaimRank.size();
}

std::size_t TUploadRules::ClientsKnown() {
  Lapse();
  return Clients.size();
}

void TUploadRules::Refused(std::int64_t pid) {
  Lapse();
  const std::int64_t now = Loop.clock().NowMs();
  const auto [it, added] = Clients.try_emplace(pid);
  TClient& c = it->second;
  if (c.Claiming) {
    // Its claim stands from its first refusal; only its time runs anew.
    c.LastRefusedMs = now;
    ClaimAge.splice(ClaimAge.end(), ClaimAge, c.ClaimAt);
    return;
  }
  c.SinceMs = now;
  c.LastRefusedMs = now;
  if (ClaimRank.size() >= ClaimsKept) {
    // Full: a claim is kept only in the place of one ranked behind it, never pushing out
    // one that goes before it.
    const TRankKey last = *ClaimRank.rbegin();
    if (!(KeyOf(pid, c) < last)) {
      if (added) Clients.erase(it);
      return;
    }
    DropClaim(Clients.find(std::get<2>(last)));
  }
  c.Claiming = true;
  c.ClaimAt = ClaimAge.insert(ClaimAge.end(), pid);
  ClaimRank.insert(KeyOf(pid, c));
}

void TUploadRules::Placed(std::int64_t pid) {
  if (const auto it = Clients.find(pid); it != Clients.end()) DropClaim(it);
}

std::size_t TUploadRules::ClaimsAhead(std::int64_t pid, const std::map<std::int64_t, std::size_t>& held) {
  Lapse();
  if (ClaimRank.empty()) return 0;
  const auto placesOf = [&held](std::int64_t who) {
    const auto it = held.find(who);
    return it == held.end() ? std::size_t{0} : it->second;
  };
  // A connection without a claim goes after every claim like its own: its rank is now.
  std::size_t stops = 0;
  std::int64_t since = Loop.clock().NowMs();
  if (const auto it = Clients.find(pid); it != Clients.end()) {
    stops = it->second.Stops;
    if (it->second.Claiming) since = it->second.SinceMs;
  }
  const std::size_t mine = placesOf(pid);
  const auto before = [&](const TClient& c) { return std::make_pair(c.Stops, c.SinceMs) < std::make_pair(stops, since); };
  // Claims of clients holding places: at most MaxSessions of them, looked at one by one.
  std::size_t ahead = 0;
  std::size_t holdersClaiming = 0;
  for (const auto& [who, places] : held) {
    const auto it = Clients.find(who);
    if (it == Clients.end() || !it->second.Claiming) continue;
    ++holdersClaiming;
    if (who == pid) continue;
    if (places < mine || (places == mine && before(it->second))) ++ahead;
  }
  if (mine > 0) {
    // Every claim of a client holding none goes first.
    ahead += ClaimRank.size() - holdersClaiming;
    return std::min(ahead, MaxSessions);
  }
  // Those holding none, in rank order up to this one's rank: the holders among them are
  // passed over, so no more than MaxSessions and the holders are looked at.
  for (const TRankKey& key : ClaimRank) {
    if (ahead >= MaxSessions) break;
    if (std::make_pair(std::get<0>(key), std::get<1>(key)) >= std::make_pair(stops, since)) break;
    const std::int64_t who = std::get<2>(key);
    if (who != pid && placesOf(who) == 0) ++ahead;
  }
  return std::min(ahead, MaxSessions);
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
    if (!v.Judged() || !v.Quiet() || !v.Unfinished()) continue;
    std::int64_t still = now - v.State->GrewMs;
    int group = 0;
    if (v.Uploading()) {
      // The rate rule, with the lateness it gives a sender that kept the rate.
      if (!StoppedForPlace(v)) continue;
    } else if (v.State->WaitOrder == 0 || !Ready(v)) {
      // A greeting, a prefix or a read-ahead is due whole some time after it began: a byte
      // now and then does not keep the place.
      const bool prefix = v.Greeted() && v.Whole == 0;
      const std::int64_t due = prefix ? PrefixDueMs : StalledUploadMs;
      if (now - v.State->BeganMs < due) continue;
      // Bytes of a prefix waiting in the socket are ours to read, not the sender's to send.
      if (prefix && unread(v.Id)) continue;
      // Ranked by how long past its due, as one silent for StalledUploadMs.
      still = now - v.State->BeganMs - due + StalledUploadMs;
    } else {
      if (still < StalledUploadMs) continue;
      // A ready frame in line did not grow because we stopped reading it. One whose
      // sender has sent more than we took may be blocked by us, however small its
      // pieces: no stopped upload, it keeps its place while its client keeps to its share.
      group = 1;
      if (unread(v.Id)) {
        if (v.Pid == pid || held(v.Pid) <= PlaceShare || held(pid) >= PlaceShare) continue;
        group = 2;
      }
    }
    found.emplace_back(group, -still, v.Id);
  }
  std::sort(found.begin(), found.end());
  std::vector<TPlace> places;
  for (const auto& [group, still, id] : found) places.push_back({id, group == 2});
  return places;
}
