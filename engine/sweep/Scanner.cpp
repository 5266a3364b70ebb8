/*
 * Runs the measurement: keeps one device session, turns the child ranges that need measuring into
 * prebuilt batches and works through them item by item. DeviceReady settles a new arrival, sets
 * Active and starts a cycle; StartSweepCycle sends or arms item 0, ProcessReplies stores each
 * reply block into the range of CurrentItem, and NextItem moves on or begins the next cycle. A
 * change of ranges goes through Abort, RebuildScanItems and, except after a removal,
 * StartSweepCycle. Handlers may close the session or delete the scanner in mid-call, so callbacks
 * are counted, sessions have a generation number and waits check Alive.
 */
#include "engine/sweep/Scanner.h"

#include <array>
#include <thread>
#include <utility>

#include "engine/link/DemoEmulation.h"
#include "engine/link/ThreadsSession.h"
#include "engine/sweep/ScanBatch.h"
#include "platform/OperatorNotifier.h"
#include "platform/base/Clock.h"
#include "platform/base/EventLoop.h"

// Marks a session callback in progress; when the last one ends, sessions closed meanwhile
// are deleted (on the next turn of the event loop, after the session's own code that made
// the callback has returned).
class TScanner::TCallbackScope {
 public:
  explicit TCallbackScope(TScanner& scanner) : Scanner(scanner), Alive(scanner.Alive) { ++Scanner.CallbackDepth; }
  ~TCallbackScope() {
    // A handler may have deleted the scanner; the reference is dangling then and must not be used.
    if (Alive.expired()) return;
    // Callbacks nest, so only the outermost scope may release: an inner one would still have
    // session code below it on the stack.
    if (--Scanner.CallbackDepth == 0 && !Scanner.Retired.empty()) Scanner.ReleaseRetiredSessions();
  }
  TCallbackScope(const TCallbackScope&) = delete;
  TCallbackScope& operator=(const TCallbackScope&) = delete;

 private:
  TScanner& Scanner;
  std::weak_ptr<int> Alive;
};

TScanner::TScanner(TObject* owner)
    : TFContainer(owner), SessionFactory(MakeThreadsSession), Emulation(std::make_shared<TEmulationState>()) {}

TScanner::~TScanner() = default;

void TScanner::BeforeDestruction() {
  // The session goes first, so that nothing of it calls back into a scanner being taken
  // apart; then the ranges.
  if (Session) {
    // Unhooked before the delete, so that a session stopping in its destructor finds no handler to
    // call.
    UnhookSession(*Session);
    Session.reset();
  }
  Retired.clear();
  Items.clear();
  TFContainer::BeforeDestruction();
}

// --- Session ------------------------------------------------------------------------------

void TScanner::HookSession(IScannerSession& session) {
  // OnSessionStopped and OnReplies are not set here: DeviceReady sets them at each arrival and
  // SessionStopped takes them off again.
  session.OnDeviceReady = [this] { DeviceReady(); };
  session.OnModelDetected = [this] { ModelDetected(); };
  session.OnLoadFailed = [this] { LoadFailed(); };
  // The session has stopped by now: the serial number is no longer readable.
  session.OnIOError = [] { NoteIdentificationChange(); };
}

void TScanner::UnhookSession(IScannerSession& session) {
  session.OnDeviceReady = nullptr;
  session.OnModelDetected = nullptr;
  session.OnLoadFailed = nullptr;
  session.OnIOError = nullptr;
  session.OnReplies = nullptr;
  session.OnSessionStopped = nullptr;
}

void TScanner::ModelDetected() {
  TCallbackScope scope(*this);
  if (OnModelDetected) OnModelDetected(this);
}

void TScanner::LoadFailed() {
  TCallbackScope scope(*this);
  if (OnLoadFailed) OnLoadFailed(this);
}

void TScanner::OpenSession() {
  // From here the instrument arrives through the probe, or, with no session to probe, none
  // can: nobody waits for one any more.
  ProbeAsked = true;
  if (!Session) {
    if (!SessionFactory) return;
    Session = SessionFactory();
    if (!Session) return;
    ++SessionGeneration;
    HookSession(*Session);
  }
  // Probe may call back before it returns, and a handler may close the session. The scope keeps
  // CallbackDepth above zero, so CloseSession then moves the object to Retired instead of deleting
  // it under the running call.
  IScannerSession* session = Session.get();
  TCallbackScope scope(*this);
  session->Probe();
}

void TScanner::CloseSession() {
  if (Session) {
    EndCycle(TCycleEnd::Lost);
    // Moved out before Stop, so that whatever runs during the stop already sees no session and
    // SessionUp() is false.
    std::unique_ptr<IScannerSession> session = std::move(Session);
    // Tells a DeviceReady still waiting further up the stack that its session is gone, even if
    // another has been opened since.
    ++SessionGeneration;
    session->Stop();
    UnhookSession(*session);
    NoteIdentificationChange();
    // Outside any callback the local pointer deletes the session at the end of this block.
    if (CallbackDepth > 0) {
      Retired.push_back(std::move(session));
    }
  }
  Active = 0;
}

void TScanner::ReleaseRetiredSessions() {
  IEventLoop* loop = EventLoop.get();
  if (loop && !loop->shuttingDown()) {
    std::weak_ptr<int> alive = Alive;
    const bool posted = loop->post([this, alive] {
      // With a callback in progress again, nothing is lost by returning: the end of its scope
      // finds Retired filled and posts anew.
      if (alive.expired() || CallbackDepth > 0) return;
      Retired.clear();
    });
    if (posted) return;
  }
  // No loop, one shutting down, or a refused post: no later turn will come, so the sessions are
  // deleted now.
  Retired.clear();
}

void TScanner::DeviceReady() {
  TCallbackScope scope(*this);
  if (!Session) return;
  // A new arrival: its serial number is read afresh, and can be from now on.
  KeptSerialNumber.reset();
  CloseOperatorNotices(DspReloadTopic);
  NoteIdentificationChange();
  const std::int64_t start = MonotonicClock().NowMs();
  // Kept to notice, after each step that lets other code run, that this session was closed or
  // replaced.
  const unsigned generation = SessionGeneration;
  Session->OnSessionStopped = [this] { SessionStopped(); };
  Session->Resync();
  // The power module reads its tables here, letting other events run meanwhile.
  if (OnConnect) OnConnect(this);
  if (generation != SessionGeneration || !SessionUp()) return;
  for (TFObject* child : Children()) {
    if (auto* range = dynamic_cast<IScanTarget*>(child)) {
      range->UpdateAllPowerCodes();
      range->UpdateSystemCalTerms();
    }
  }
  RebuildScanItems();

  if (IEventLoop* loop = EventLoop.get()) {
    const std::weak_ptr<int> alive = Alive;
    const auto sessionGone = [this, alive, generation] {
      return alive.expired() || generation != SessionGeneration || !SessionUp();
    };
    // Time spent in OnConnect and the rebuild counts towards the wait: after 1200 ms of it 3800 ms
    // are left, after 6000 ms nothing is waited for.
    const std::int64_t left = StartupWaitMs - (MonotonicClock().NowMs() - start);
    // Any result but a time-out means that the session or the scanner went away or that the loop
    // stopped waiting early, so the start is given up.
    if (left > 0 && loop->pumpUntil(sessionGone, left) != TPumpResult::TimedOut) return;
    if (alive.expired()) return;
  }
  if (generation != SessionGeneration || !SessionUp()) return;

  // Set before the requests below, because Queue drops everything while Active is zero.
  Active = 1;
  SendInit();
  SendReferenceSource();
  SendRFOut();
  std::this_thread::yield();
  Session->OnReplies = [this] { ProcessReplies(); };
  // While Active was zero, RangeChanged only set the flag; the batches built before the wait may
  // be out of date.
  if (ItemsStale) RebuildScanItems();
  if (OnReady) OnReady(this);
  StartSweepCycle();
}

void TScanner::SessionStopped() {
  TCallbackScope scope(*this);
  // Recorded before the listeners are told, so that they find the cycle already ended. The session
  // object itself is kept for the next arrival.
  EndCycle(TCycleEnd::Lost);
  if (Session) {
    Session->OnSessionStopped = nullptr;
    Session->OnReplies = nullptr;
  }
  Active = 0;
  KeptSerialNumber.reset();
  NoteIdentificationChange();
  if (OnDisconnect) OnDisconnect(this);
  SetTriggerState(TTriggerState::Hold);
}

void TScanner::Queue(TSharedBatch batch) {
  // Without an active link the batch is dropped, not kept for later; this is why DeviceReady sends
  // the instrument-wide settings afresh.
  if (Active && Session) Session->QueueBatch(std::move(batch));
}

void TScanner::QueueControl(const TCmdRequest& request) { Queue(MakeBatch(request)); }

void TScanner::SendInit() { QueueControl(MakeControlRequest(scInit)); }

void TScanner::SendReferenceSource() { QueueControl(MakeReferenceSourceRequest(ReferenceSource != 0)); }

void TScanner::SendRFOut() { QueueControl(MakeRFOutRequest(RFOut != 0)); }

void TScanner::RequestStatus() { QueueControl(MakeControlRequest(scStatus)); }

// --- Children -------------------------------------------------------------------------------

void TScanner::Add(TFObject* child) { AddChild(child); }

void TScanner::Remove(TFObject* child) { RemoveChild(child); }

void TScanner::AddChild(TFObject* child) {
  // The sweep is stopped before the children change, while Items still matches them.
  Abort();
  TFContainer::Add(child);
  if (auto* range = dynamic_cast<IScanTarget*>(child)) {
    range->ChangeNotification() = [this](TObject*) { RangeChanged(); };
    range->OnRestart = [this](TObject* sender) { RestartRange(sender); };
  }
  RebuildScanItems();
  StartSweepCycle();
}

void TScanner::RemoveChild(TFObject* child) {
  // Leaves the scanner in hold: unlike AddChild, no new cycle is started here.
  Abort();
  TFContainer::Remove(child);
  if (auto* range = dynamic_cast<IScanTarget*>(child)) {
    range->ChangeNotification() = nullptr;
    range->OnRestart = nullptr;
  }
  // No cycle may start with an item of a range that is gone.
  RebuildScanItems();
}

// Compares addresses without looking into `range`, so it can be asked about one that listeners may
// have deleted.
bool TScanner::IsChild(const IScanTarget* range) const {
  for (TFObject* child : Children()) {
    if (dynamic_cast<const IScanTarget*>(child) == range) return true;
  }
  return false;
}

// --- Sweeping -------------------------------------------------------------------------------

void TScanner::RebuildScanItems() {
  ItemsStale = false;
  // Items follow the order of the children. They are built aside and swapped in whole; CurrentItem
  // is not adjusted, so a caller in mid-cycle must work out the next index itself.
  std::vector<TScanItem> items;
  const TBatchSettings settings = CurrentBatchSettings();
  for (TFObject* child : Children()) {
    auto* range = dynamic_cast<IScanTarget*>(child);
    if (!range || !NeedsScanItem(*range)) continue;
    items.push_back({range, MakeBatch(BuildScanBatch(*range, settings))});
  }
  Items = std::move(items);
  PublishEmulationTable();
}

void TScanner::StartSweepCycle() {
  // One started over a cycle still open ends that one unmeasured.
  EndCycle(TCycleEnd::StartedAnew);
  auto started = std::make_shared<TSweepCycle>();
  started->Number = ++CyclesStarted;
  // The new record is in place before the old one is linked to it, so whoever waited on a
  // Remeasured cycle can follow Next to the one replacing it.
  const std::shared_ptr<TSweepCycle> ended = std::exchange(Cycle, std::move(started));
  if (ended->End == TCycleEnd::Remeasured && !ended->Next) ended->Next = Cycle;
  if (Items.empty()) {
    SetTriggerState(TTriggerState::Hold);
  } else if (TriggerSource == TTriggerSource::Bus || TriggerSource == TTriggerSource::Manual) {
    SetTriggerState(TTriggerState::Waiting);
  } else if (TriggerSource == TTriggerSource::External) {
    if (Active) {
      // The arming request must be queued ahead of the batch that is to wait for the trigger.
      QueueControl(MakeControlRequest(scArmTrigger));
      SetCurrentItem(0);
      Queue(Items[0].Batch);
    }
    // Measuring once the first point replies arrive.
    SetTriggerState(TTriggerState::Waiting);
  } else {
    // Sends nothing and leaves the trigger state alone while not active; DeviceReady starts a
    // cycle again once the link is up.
    SendItem(0);
  }
  if (OnCycleStart) OnCycleStart(this);
}

void TScanner::SendItem(unsigned index) {
  if (!Active || index >= Items.size()) return;
  // Set before the batch is queued: both ProcessReplies and the demo instrument look up the point
  // by the current item.
  SetCurrentItem(index);
  Queue(Items[index].Batch);
  SetTriggerState(TTriggerState::Measuring);
}

bool TScanner::SendRangeItem(IScanTarget* range) {
  for (unsigned i = 0; i < Items.size(); ++i) {
    if (Items[i].Range == range) {
      // True says that the range has an item; with the link down SendItem still sends nothing.
      SendItem(i);
      return true;
    }
  }
  return false;
}

bool TScanner::Trigger() {
  // With the external source the first batch is already queued and waits for the instrument's own
  // trigger.
  if (!Active || TriggerState != TTriggerState::Waiting || TriggerSource == TTriggerSource::External) return false;
  if (Items.empty()) return false;
  SendItem(0);
  return true;
}

void TScanner::Abort(TCycleEnd reason) {
  if (TriggerState == TTriggerState::Hold) return;
  EndCycle(reason);
  // Waiting for an external trigger counts as in flight, since its batch is already out; waiting
  // for a manual or bus trigger has sent nothing, so no resync is needed.
  const bool inFlight = TriggerState == TTriggerState::Measuring ||
                        (TriggerState == TTriggerState::Waiting && TriggerSource == TTriggerSource::External);
  if (Active && inFlight && Session) Session->Resync();
  SetTriggerState(TTriggerState::Hold);
}

void TScanner::SwitchTriggerMode(IScanTarget& range, TTriggerMode mode) {
  // The scanner rebuilds its items itself; the range's notification would restart the
  // whole cycle.
  std::function<void(TObject*)> hook = std::exchange(range.ChangeNotification(), nullptr);
  // A destructor puts the hook back, so the range stays connected even if SetTriggerMode throws.
  struct TRestore {
    IScanTarget& Range;
    std::function<void(TObject*)>& Hook;
    ~TRestore() { Range.ChangeNotification() = std::move(Hook); }
  } restore{range, hook};
  range.SetTriggerMode(mode);
}

bool TScanner::NextItem(IScanTarget* finished) {
  // With a listener set, the scanner stays on one range until its averaging is full: at count 2 of
  // factor 4 the same item is sent again. Only then is the listener told, and the cycle restarts
  // from item 0 without counting as finished.
  if (OnRangeDone) {
    if (finished->GetAverageEnabled() && finished->GetAverageCount() != finished->GetAverageFactor()) {
      SendRangeItem(finished);
      return false;
    }
    if (finished->GetTriggerMode() == TTriggerMode::Single) {
      SwitchTriggerMode(*finished, TTriggerMode::Hold);
      RebuildScanItems();
    }
    OnRangeDone(this);
    Abort();
    StartSweepCycle();
    return false;
  }
  // With items A, B, C and B just done at index 1: a single B drops out, leaving A, C, and the
  // next is index 1; otherwise it is index 2. Both mean C.
  unsigned next;
  if (finished->GetTriggerMode() == TTriggerMode::Single) {
    SwitchTriggerMode(*finished, TTriggerMode::Hold);
    RebuildScanItems();
    // The finished range has no item any more: the next one now has the current index.
    next = CurrentItem;
  } else {
    next = CurrentItem + 1;
  }
  if (next >= Items.size()) {
    // Recorded first, as StartSweepCycle would otherwise enter the cycle as StartedAnew.
    EndCycle(TCycleEnd::Measured);
    StartSweepCycle();
    return true;
  }
  SendItem(next);
  return false;
}

void TScanner::RangeChanged() {
  // No request can go out now, so the batches are not rebuilt at every change; DeviceReady does it
  // once.
  if (!Active) {
    ItemsStale = true;
    return;
  }
  Abort();
  RebuildScanItems();
  StartSweepCycle();
}

bool TScanner::RestartRange(TObject* sender) {
  auto* range = dynamic_cast<IScanTarget*>(sender);
  if (!Active || !range) return false;
  Abort();
  // A range in hold has no item to send, so it is switched to a single sweep, after which NextItem
  // puts it back in hold.
  if (range->GetTriggerMode() == TTriggerMode::Hold) {
    SwitchTriggerMode(*range, TTriggerMode::Single);
    RebuildScanItems();
  }
  return SendRangeItem(range);
}

void TScanner::EndCycle(TCycleEnd end) {
  // The first end wins: after Abort(Remeasured), the StartedAnew from StartSweepCycle changes
  // nothing.
  if (Cycle->End == TCycleEnd::Open) Cycle->End = end;
}

IScanTarget* TScanner::GetMeasuredRange() const {
  const unsigned current = CurrentItem;
  if (TriggerState != TTriggerState::Measuring || current >= Items.size()) return nullptr;
  return Items[current].Range;
}

// --- Replies --------------------------------------------------------------------------------

void TScanner::ProcessReplies() {
  TCallbackScope scope(*this);
  if (!Session || !Session->LockReplies()) return;
  // Kept as a raw pointer because a handler run by the early send may close the session and empty
  // Session; the scope keeps the object alive until ReleaseReplies below.
  IScannerSession* session = Session.get();
  // The block belongs to the range that was being measured when it arrived, also when the
  // early send below moves on to the next item.
  const unsigned current = CurrentItem;
  IScanTarget* range = current < Items.size() ? Items[current].Range : nullptr;
  const std::vector<TCmdReply>& replies = session->GetReplies();
  bool endSeen = false;
  if (range) {
    for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
      if (it->Code() == scEndOfBatch) {
        endSeen = true;
        break;
      }
    }
  }

  bool sentEarly = false;
  bool cycleFinished = false;
  const IEventLoop* loop = EventLoop.get();
  // The next batch goes out before the replies are decoded, so the instrument need not wait for
  // the storing. Not with OnRangeDone set: NextItem would call it before the data is stored and
  // the averaged sweep counted. Posts pending in the loop also hold the send back until the end.
  if (endSeen && !OnRangeDone && !(loop && loop->hasPendingPosts())) {
    cycleFinished = NextItem(range);
    sentEarly = true;
  }

  bool accepted = false;
  bool status = false;
  {
    const int points = range ? range->GetScanPointCount() : 0;
    const bool suppressed = range && range->GetStoreSuppressed();
    const bool offsetMode = range && range->GetFOMState();
    // Replies for neighbouring points of one source port are stored as one run.
    constexpr int RunLength = 64;
    std::array<TReceiverReadings, RunLength> run;
    int runCount = 0, runPort = 0, runFirst = 0;
    // A run ends when the port changes, the index skips or the buffer is full: 201 points of one
    // port in order are stored as 64, 64, 64 and 9.
    auto storeRun = [&] {
      if (runCount > 0) range->StoreMeasuredRun(runPort, runFirst, run.data(), runCount);
      runCount = 0;
    };
    for (const TCmdReply& reply : replies) {
      const std::uint16_t code = reply.Code();
      if (IsControlCode(code)) {
        if (code == scStatus) {
          Temperature = DecodeReply(reply).Temperature;
          status = true;
        }
        continue;
      }
      const TPointCode point = DecodePointCode(code);
      // Replies beyond the range's present point count are dropped and do not count as accepted.
      if (!range || point.Index >= points) continue;
      // Set before the suppression test, so that a range not storing still has its trigger state
      // and listeners served.
      accepted = true;
      if (suppressed) continue;
      const TDecodedReply values = DecodeReply(reply);
      if (!offsetMode) {
        const bool extends = runCount > 0 && point.SourcePort == runPort && point.Index == runFirst + runCount;
        if (runCount == RunLength || !extends) storeRun();
        if (runCount == 0) {
          runPort = point.SourcePort;
          runFirst = point.Index;
        }
        run[static_cast<std::size_t>(runCount++)] = {values.A, values.B, values.R};
      } else if (!point.SecondOffsetPass) {
        range->StoreFOMReflection(point.SourcePort, point.Index, values.A, values.B, values.R);
      } else {
        range->StoreFOMTransmission(point.SourcePort, point.Index, values.A, values.B);
      }
    }
    // The last run has no following reply to flush it.
    storeRun();
  }
  // The replies must not be read after this line.
  session->ReleaseReplies();
  // Told after the reader's lock is left: a handler that closes the session would otherwise
  // wait for a reader that waits for the lock.
  if (status && OnStatus) OnStatus(this);

  if (accepted && TriggerState == TTriggerState::Waiting && TriggerSource == TTriggerSource::External) {
    SetTriggerState(TTriggerState::Measuring);
  }
  // The listeners below may change the ranges; a range that left meanwhile is not touched.
  if (endSeen && IsChild(range)) range->CountAveragedSweep();
  bool redraw = false;
  if (accepted && IsChild(range)) range->NotifyPointsUpdated(redraw);
  if (!endSeen || !IsChild(range)) return;
  range->NotifySweepDone(redraw);
  if (!sentEarly && IsChild(range)) cycleFinished = NextItem(range);
  if (IsChild(range)) range->SweepFinished();
  if (cycleFinished) {
    // NextItem has already started the following cycle, so its OnCycleStart comes before this
    // OnCycleDone, and GetCycle() here returns the new record, not the finished one.
    ++CycleCount;
    if (OnCycleDone) OnCycleDone(this);
  }
}

// --- Demo instrument ------------------------------------------------------------------------

void TScanner::SetCurrentItem(unsigned index) {
  CurrentItem = index;
  // The demo instrument asks from another thread, so it gets its own copy of the index instead of
  // reading CurrentItem.
  Emulation->SetCurrentItem(index);
}

void TScanner::PublishEmulationTable() {
  // Filled completely before it is published, and holding values rather than range pointers, so
  // the other thread never touches a range. Entry i belongs to Items[i], the index that
  // SetCurrentItem passes on.
  auto table = std::make_shared<TEmulationState::TTable>();
  table->reserve(Items.size());
  for (const TScanItem& item : Items) {
    const int n = item.Range->GetScanPointCount();
    std::vector<TEmulationState::TPoint> points;
    points.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      points.push_back({item.Range->GetScanPointFrequency(i), item.Range->GetScanPointDelay(i),
                        item.Range->GetScanPointIFBW(i)});
    }
    table->push_back(std::move(points));
  }
  Emulation->Publish(std::move(table));
}

// Reads only the shared emulation state, not Items. On false the output arguments keep their old
// values.
bool TScanner::GetEmulationPoint(std::uint16_t code, double& frequency, double& delay, int& portBits,
                                 double& ifbw) const {
  TEmulationPoint point;
  if (!Emulation->Lookup(code, point)) return false;
  frequency = point.Frequency;
  delay = point.Delay;
  portBits = point.PortBits;
  ifbw = point.IFBW;
  return true;
}

// The look-up is given the shared state, not the scanner, and so does not depend on the scanner's
// lifetime.
TEmulationPointLookup TScanner::EmulationLookup() const {
  return MakeEmulationLookup(Emulation);
}
