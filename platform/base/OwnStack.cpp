#include "platform/base/OwnStack.h"

#include <cxxabi.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "core/AppContext.h"
#include "core/StackLocal.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVEZO_OWN_STACK_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define KVEZO_OWN_STACK_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(KVEZO_OWN_STACK_ASAN)
#define KVEZO_OWN_STACK_ASAN 1
#endif
#if defined(__SANITIZE_THREAD__) && !defined(KVEZO_OWN_STACK_TSAN)
#define KVEZO_OWN_STACK_TSAN 1
#endif
#ifdef KVEZO_OWN_STACK_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef KVEZO_OWN_STACK_TSAN
#include <sanitizer/tsan_interface.h>
#endif

// The C++ runtime's per-thread record of the exceptions in flight, as the Itanium C++ ABI
// lays it out (GCC's and clang's runtimes alike): the exceptions being handled, innermost
// first, and the count thrown and not yet caught. <cxxabi.h> leaves the type incomplete;
// only these two leading members are read and written, and they are checked against what
// the runtime reports before the first stack is started (CheckExceptionRecordLayout).
namespace __cxxabiv1 {
struct __cxa_eh_globals {
  void* caughtExceptions;
  unsigned int uncaughtExceptions;
};
}  // namespace __cxxabiv1

namespace {

// What a stack's record holds while that stack is not running.
struct TExceptionRecord {
  void* Caught = nullptr;
  unsigned int Uncaught = 0;
  bool Empty() const { return Caught == nullptr && Uncaught == 0; }
};

static_assert(sizeof(__cxxabiv1::__cxa_eh_globals) >= sizeof(void*) + sizeof(unsigned int));

// Exchanges the running stack's record with `saved`. The record's address is the thread's
// own and never moves, and every stack runs on the loop thread.
void SwapExceptionRecord(TExceptionRecord& saved) {
  __cxxabiv1::__cxa_eh_globals* const globals = __cxxabiv1::__cxa_get_globals();
  const TExceptionRecord running{globals->caughtExceptions, globals->uncaughtExceptions};
  globals->caughtExceptions = saved.Caught;
  globals->uncaughtExceptions = saved.Uncaught;
  saved = running;
}

[[noreturn]] void OwnStackDies(const char* what);

// Whether the runtime keeps its record as declared above: a handler makes the caught list
// non-empty, an unwinding the count one, and both read back as the runtime says. A runtime
// laid out otherwise would have the switches corrupt its exceptions: the program stops at
// once instead.
void CheckExceptionRecordLayout() {
  static const bool checked = [] {
    // Looked at with the caller's own record set aside: it may be inside a handler.
    TExceptionRecord callers;
    SwapExceptionRecord(callers);
    const __cxxabiv1::__cxa_eh_globals* globals = __cxxabiv1::__cxa_get_globals();
    bool sound = globals->caughtExceptions == nullptr && globals->uncaughtExceptions == 0 &&
                 std::uncaught_exceptions() == 0 && !std::current_exception();
    struct TLooksWhenLeft {
      const __cxxabiv1::__cxa_eh_globals* Globals;
      bool& Sound;
      ~TLooksWhenLeft() {
        Sound = Sound && Globals->uncaughtExceptions == 1 && std::uncaught_exceptions() == 1;
      }
    };
    try {
      TLooksWhenLeft leaving{globals, sound};
      throw 0;
    } catch (int) {
      sound = sound && globals->caughtExceptions != nullptr && globals->uncaughtExceptions == 0;
    }
    sound = sound && globals->caughtExceptions == nullptr && globals->uncaughtExceptions == 0;
    SwapExceptionRecord(callers);
    return sound;
  }();
  if (!checked) OwnStackDies("the C++ runtime's exception record is not laid out as expected");
}

// As large as a thread's default stack: the member, the model and, in a power run, the
// widgets it updates run here. Reserved, not committed: only the pages touched cost memory.
constexpr std::size_t OwnStackBytes = 8u << 20;
constexpr std::int64_t NeverNs = std::numeric_limits<std::int64_t>::max();

TWaitFaultReport FaultReport = nullptr;

// Finished stacks kept for the next call, with the pages they touched: making and
// unmapping one per call cost a mapping, a guard and a flush of the address translation on
// every processor running the program's threads. A stack whose work went deeper than
// PooledDepthBytes (as far as a mark at that depth shows) is unmapped instead, so the pool
// holds at most a few such depths of memory.
constexpr std::size_t PooledStacks = 8;
constexpr std::size_t PooledDepthBytes = 256u << 10;
constexpr std::uint64_t DepthMark = 0x6b76657a6f537470ull;

struct TStack {
  void* Mapping = nullptr;
  std::size_t MappingBytes = 0;
  char* Low = nullptr;
  std::size_t Size = 0;
  // The word at PooledDepthBytes below the top: overwritten once work went that deep.
  std::uint64_t* Mark() const { return reinterpret_cast<std::uint64_t*>(Low + Size - PooledDepthBytes); }
};

void UnmapStack(TStack& stack) {
  if (stack.Mapping) ::munmap(stack.Mapping, stack.MappingBytes);
  stack = TStack{};
}

struct TStackPool {
  std::vector<TStack> Stacks;
  ~TStackPool() {
    for (TStack& stack : Stacks) UnmapStack(stack);
  }
};
thread_local TStackPool StackPool;

void ReportWaitFault(const std::string& what) {
  if (FaultReport) FaultReport(what);
}

// A fault of this layer that nothing can mend: the program cannot go on.
[[noreturn]] void OwnStackDies(const char* what) {
  std::fprintf(stderr, "kvezo: %s\n", what);
  std::abort();
}

// The switch between stacks: the registers a call must keep are saved on the stack being
// left, whose top is stored in `*from`, and taken from the one at `to`. Nothing else is
// touched: the signal mask, and the floating-point control words (MXCSR and the x87
// control word, the thread's rounding and traps), carry over to the stack entered as they
// are, as a plain call would carry them. No system call.
#if defined(__x86_64__)
#define KVEZO_OWN_STACK_SWITCH 1
extern "C" void KvezoSwitchStack(void** from, void* to);
extern "C" void KvezoStackEntry();
asm(R"(
  .text
  .p2align 4
  .globl KvezoSwitchStack
  .hidden KvezoSwitchStack
  .type KvezoSwitchStack, @function
KvezoSwitchStack:
  .cfi_startproc
  pushq %rbp
  pushq %rbx
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  movq %rsp, (%rdi)
  movq %rsi, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rbx
  popq %rbp
  ret
  .cfi_endproc
  .size KvezoSwitchStack, .-KvezoSwitchStack

  .p2align 4
  .globl KvezoStackEntry
  .hidden KvezoStackEntry
  .type KvezoStackEntry, @function
KvezoStackEntry:
  .cfi_startproc
  .cfi_undefined rip
  callq *%r13
  ud2
  .cfi_endproc
  .size KvezoStackEntry, .-KvezoStackEntry
)");
#endif

class TFiber;

// The work running now, innermost (null: the loop's own stack), and the one being started.
thread_local TFiber* CurrentFiber = nullptr;
thread_local TFiber* StartingFiber = nullptr;
// Work parked on any loop of this thread.
thread_local std::vector<std::shared_ptr<TFiber>> ParkedFibers;
// The innermost scopes of the wait rule; they follow the stack they were set on.
thread_local const TRemoteMemberScope* InnermostMember = nullptr;
thread_local const TLoopStackCallScope* InnermostLoopStackCall = nullptr;
KVEZO_FOLLOWS_STACK(InnermostMember);
KVEZO_FOLLOWS_STACK(InnermostLoopStackCall);
// Set by ParkUntil for the one pumpUntil it makes off a stack of its own: that pump is no
// fault. The pump takes it at once, so nothing nested inside inherits it.
thread_local bool ParkPumps = false;

class TFiber final : public TOwnStackWork, public std::enable_shared_from_this<TFiber> {
 public:
  TFiber(IEventLoop& loop, std::function<void()> work, std::function<void()> finished)
      : Loop(loop), Work(std::move(work)), WhenFinished(std::move(finished)) {}
  ~TFiber() override { FreeStack(); }
  TFiber(const TFiber&) = delete;
  TFiber& operator=(const TFiber&) = delete;

  bool Finished() const override { return Done; }
  bool Parked() const override { return IsParked; }
  void EndWait() override {
    if (IsParked && !IsRunning) Resume(TPumpResult::ShuttingDown);
  }

  // Allocates the stack and runs the work up to its first wait or its end.
  void Start();
  // Switches to the work until it parks or returns; runs on the stack of the resumer.
  void Resume(TPumpResult why);
  // On the work's own stack: leaves it until resumed, and says why it was.
  TPumpResult Park(const std::function<bool()>& condition, std::int64_t timeoutMs);
  // Whether the parked work is to be resumed now, and why.
  bool Due(TPumpResult& why) const;

  IEventLoop& Loop;

 private:
  static void Entry();
  void AllocateStack();
  void FreeStack();
  void SwitchIn();
  void SwitchOut(bool forever);

  std::function<void()> Work;
  std::function<void()> WhenFinished;
#ifdef KVEZO_OWN_STACK_SWITCH
  // The top of each stack while it is left.
  void* ContextSp = nullptr;
  void* CallerSp = nullptr;
#else
  ucontext_t Context{};
  ucontext_t Caller{};
#endif
  TStack Stack;
  bool Done = false;
  bool IsParked = false;
  // On the chain of running work: it runs, or resumed the work that runs.
  bool IsRunning = false;
  // The wait while parked; the condition lives in ParkUntil's frame on the work's stack.
  const std::function<bool()>* Condition = nullptr;
  std::int64_t DeadlineNs = NeverNs;
  TTimerId Timer = 0;
  TPumpResult Result = TPumpResult::ConditionMet;
  // The stack-local values of the work while it is away, of its resumer while it runs.
  std::vector<void*> Locals;
  // The same for the exceptions being handled or unwinding: a new stack has none.
  TExceptionRecord Exceptions;
  TFiber* Outer = nullptr;
  // The stack it goes back to, as the address sanitizer tracks stacks.
  const void* CallerBottom = nullptr;
  std::size_t CallerSize = 0;
#ifdef KVEZO_OWN_STACK_TSAN
  void* TsanFiber = nullptr;
  void* TsanCaller = nullptr;
#endif
};

[[noreturn]] void NoStack(int error) {
  throw std::system_error(error, std::generic_category(), "no stack could be made for the call");
}

void TFiber::AllocateStack() {
  if (const TOwnStackFaults* faults = TAppContext::Instance().Get<TOwnStackFaults>())
    if (faults->Inject)
      if (const int error = faults->Inject()) NoStack(error);
  if (!StackPool.Stacks.empty()) {
    Stack = StackPool.Stacks.back();
    StackPool.Stacks.pop_back();
    return;
  }
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t bytes = OwnStackBytes + page;
  void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) NoStack(errno);
  // A guard page below the stack: an overflow faults instead of writing over other memory.
  if (::mprotect(mapping, page, PROT_NONE) != 0) {
    const int error = errno;
    ::munmap(mapping, bytes);
    NoStack(error);
  }
  Stack.Mapping = mapping;
  Stack.MappingBytes = bytes;
  Stack.Low = static_cast<char*>(mapping) + page;
  Stack.Size = OwnStackBytes;
  *Stack.Mark() = DepthMark;
}

void TFiber::FreeStack() {
  if (Stack.Mapping) {
#ifdef KVEZO_OWN_STACK_ASAN
    // Its first frame never returned: its marks would meet the next work on this stack.
    ASAN_UNPOISON_MEMORY_REGION(Stack.Low, Stack.Size);
#endif
    // Only a finished stack is kept: a parked one given up still holds live frames.
    if (Done && StackPool.Stacks.size() < PooledStacks && *Stack.Mark() == DepthMark) {
      StackPool.Stacks.push_back(Stack);
      Stack = TStack{};
    } else {
      UnmapStack(Stack);
    }
  }
#ifdef KVEZO_OWN_STACK_TSAN
  if (TsanFiber) __tsan_destroy_fiber(TsanFiber);
  TsanFiber = nullptr;
#endif
}

void TFiber::Start() {
  CheckExceptionRecordLayout();
  AllocateStack();
#ifdef KVEZO_OWN_STACK_SWITCH
  // The frame the first switch returns into: KvezoStackEntry calls Entry (in r13), with the
  // stack aligned as a call wants it; a zero frame pointer ends every backtrace there.
  auto* top = reinterpret_cast<void**>(Stack.Low + Stack.Size);
  top[-1] = reinterpret_cast<void*>(&KvezoStackEntry);
  top[-2] = nullptr;                                            // rbp
  top[-3] = nullptr;                                            // rbx
  top[-4] = nullptr;                                            // r12
  top[-5] = reinterpret_cast<void*>(&TFiber::Entry);            // r13
  top[-6] = nullptr;                                            // r14
  top[-7] = nullptr;                                            // r15
  ContextSp = &top[-7];
#else
  if (::getcontext(&Context) != 0) OwnStackDies("getcontext failed");
  Context.uc_stack.ss_sp = Stack.Low;
  Context.uc_stack.ss_size = Stack.Size;
  Context.uc_link = nullptr;
  ::makecontext(&Context, &TFiber::Entry, 0);
#endif
#ifdef KVEZO_OWN_STACK_TSAN
  TsanFiber = __tsan_create_fiber(0);
#endif
  StartingFiber = this;
  Resume(TPumpResult::ConditionMet);
}

void TFiber::Entry() {
  TFiber* self = StartingFiber;
  StartingFiber = nullptr;
#ifdef KVEZO_OWN_STACK_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &self->CallerBottom, &self->CallerSize);
#endif
  try {
    self->Work();
    // Its captures end here, on its own stack, while the stack-local values are its own.
    self->Work = nullptr;
  } catch (...) {
    OwnStackDies("work on a stack of its own let an exception escape");
  }
  self->Done = true;
  self->SwitchOut(true);
  OwnStackDies("finished work on a stack of its own came back");
}

void TFiber::SwitchIn() {
  Outer = CurrentFiber;
  CurrentFiber = this;
#ifdef KVEZO_OWN_STACK_TSAN
  TsanCaller = __tsan_get_current_fiber();
  __tsan_switch_to_fiber(TsanFiber, 0);
#endif
#ifdef KVEZO_OWN_STACK_ASAN
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, Stack.Low, Stack.Size);
#endif
#ifdef KVEZO_OWN_STACK_SWITCH
  KvezoSwitchStack(&CallerSp, ContextSp);
#else
  if (::swapcontext(&Caller, &Context) != 0) OwnStackDies("swapcontext failed");
#endif
#ifdef KVEZO_OWN_STACK_ASAN
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
  CurrentFiber = Outer;
  Outer = nullptr;
}

void TFiber::SwitchOut(bool forever) {
#ifdef KVEZO_OWN_STACK_TSAN
  __tsan_switch_to_fiber(TsanCaller, 0);
#endif
#ifdef KVEZO_OWN_STACK_ASAN
  void* fakeStack = nullptr;
  // Leaving for good, its fake frames are given up.
  __sanitizer_start_switch_fiber(forever ? nullptr : &fakeStack, CallerBottom, CallerSize);
#endif
#ifdef KVEZO_OWN_STACK_SWITCH
  // Leaving for good, the top it saves is never used.
  KvezoSwitchStack(&ContextSp, CallerSp);
  if (forever) OwnStackDies("finished work on a stack of its own came back");
#else
  if (forever) {
    ::setcontext(&Caller);
    OwnStackDies("setcontext failed");
  }
  if (::swapcontext(&Context, &Caller) != 0) OwnStackDies("swapcontext failed");
#endif
#ifdef KVEZO_OWN_STACK_ASAN
  // Resumed, maybe from another stack than the one it left for: it goes back there next.
  __sanitizer_finish_switch_fiber(fakeStack, &CallerBottom, &CallerSize);
#endif
}

void TFiber::Resume(TPumpResult why) {
  // Kept until it is back, whoever lets it go meanwhile.
  const std::shared_ptr<TFiber> keep = shared_from_this();
  if (IsParked) {
    IsParked = false;
    auto it = std::find(ParkedFibers.begin(), ParkedFibers.end(), keep);
    if (it != ParkedFibers.end()) ParkedFibers.erase(it);
  }
  Condition = nullptr;
  if (Timer) Loop.stopTimer(Timer);
  Timer = 0;
  Result = why;
  IsRunning = true;
  SwapStackLocals(Locals);
  SwapExceptionRecord(Exceptions);
  SwitchIn();
  SwapExceptionRecord(Exceptions);
  SwapStackLocals(Locals);
  IsRunning = false;
  if (!Done) return;
  // Its first frame caught everything, so it handles and unwinds nothing now.
  if (!Exceptions.Empty()) OwnStackDies("finished work on a stack of its own left an exception record");
  FreeStack();
  if (WhenFinished) {
    const std::function<void()> finished = std::move(WhenFinished);
    WhenFinished = nullptr;
    finished();
  }
}

TPumpResult TFiber::Park(const std::function<bool()>& condition, std::int64_t timeoutMs) {
  if (Loop.shuttingDown()) return TPumpResult::ShuttingDown;
  if (condition()) return TPumpResult::ConditionMet;
  const std::int64_t now = Loop.clock().NowNs();
  DeadlineNs = timeoutMs < 0 || timeoutMs > (NeverNs - now) / 1'000'000 ? NeverNs : now + timeoutMs * 1'000'000;
  if (DeadlineNs != NeverNs) {
    // Nothing else may turn the loop by then: the timer does, and the turn resumes it.
    Timer = Loop.startTimer(timeoutMs, false, [] {});
    if (Timer == 0) return TPumpResult::ShuttingDown;
  }
  Condition = &condition;
  IsParked = true;
  ParkedFibers.push_back(shared_from_this());
  SwitchOut(false);
  return Result;
}

bool TFiber::Due(TPumpResult& why) const {
  if (!IsParked || IsRunning) return false;
  if (Loop.shuttingDown()) {
    why = TPumpResult::ShuttingDown;
  } else if ((*Condition)()) {
    why = TPumpResult::ConditionMet;
  } else if (Loop.clock().NowNs() >= DeadlineNs) {
    why = TPumpResult::TimedOut;
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<TOwnStackWork> RunOnOwnStack(IEventLoop& loop, std::function<void()> work,
                                             std::function<void()> finished) {
  auto fiber = std::make_shared<TFiber>(loop, std::move(work), std::move(finished));
  fiber->Start();
  return fiber;
}

bool OnOwnStack() { return CurrentFiber != nullptr; }

TPumpResult ParkUntil(IEventLoop& loop, const std::function<bool()>& condition, std::int64_t timeoutMs) {
  if (CurrentFiber) {
    // Each stack has its own record of the exceptions in flight, so this asks only about
    // the work's own: parked inside its own handler or unwinding, the runtime's hold on
    // that exception (its frames, the unwinder's) would lie under whatever runs meanwhile.
    if (std::uncaught_exceptions() == 0 && !std::current_exception())
      return CurrentFiber->Park(condition, timeoutMs);
    if (!loop.shuttingDown() && condition()) return TPumpResult::ConditionMet;
    ReportWaitFault("a wait while an exception is handled cannot park");
  } else if (InnermostLoopStackCall) {
    ReportWaitFault(
        "a remote call waits on the loop's own stack, where its wait can only pump: its member must be one "
        "that waits (TMemberWaits::Yes)");
  }
  // What runs inside this pump is not the member that waits: its own waits are judged on
  // their own.
  struct TScopesAside {
    const TRemoteMemberScope* Member = std::exchange(InnermostMember, nullptr);
    const TLoopStackCallScope* Call = std::exchange(InnermostLoopStackCall, nullptr);
    ~TScopesAside() {
      InnermostMember = Member;
      InnermostLoopStackCall = Call;
    }
  } aside;
  ParkPumps = true;
  return loop.pumpUntil(condition, timeoutMs);
}

void ResumeParkedWork(IEventLoop& loop) {
  if (ParkedFibers.empty()) return;
  // What waited when the turn ended, each resumed once at most: a piece of work resumed
  // may meet the condition of another, which is looked at again; one that parks anew waits
  // for a turn of the loop.
  std::vector<std::shared_ptr<TFiber>> waiting;
  for (const std::shared_ptr<TFiber>& fiber : ParkedFibers)
    if (&fiber->Loop == &loop) waiting.push_back(fiber);
  for (bool resumed = true; resumed && !waiting.empty();) {
    resumed = false;
    for (auto it = waiting.begin(); it != waiting.end();) {
      TPumpResult why = TPumpResult::ConditionMet;
      if (!(*it)->Due(why)) {
        ++it;
        continue;
      }
      const std::shared_ptr<TFiber> fiber = *it;
      it = waiting.erase(it);
      fiber->Resume(why);
      resumed = true;
    }
  }
}

std::size_t ParkedWorkCount(const IEventLoop& loop) {
  return static_cast<std::size_t>(std::count_if(ParkedFibers.begin(), ParkedFibers.end(),
                                                [&loop](const auto& fiber) { return &fiber->Loop == &loop; }));
}

TRemoteMemberScope::TRemoteMemberScope() : Outer(InnermostMember) { InnermostMember = this; }
TRemoteMemberScope::~TRemoteMemberScope() { InnermostMember = Outer; }

TLoopStackCallScope::TLoopStackCallScope() : Outer(InnermostLoopStackCall) { InnermostLoopStackCall = this; }
TLoopStackCallScope::~TLoopStackCallScope() { InnermostLoopStackCall = Outer; }

void SetWaitFaultReport(TWaitFaultReport report) { FaultReport = report; }

bool PumpShouldPark() {
  if (std::exchange(ParkPumps, false)) return false;
  if (InnermostMember)
    ReportWaitFault("pumpUntil inside a remote call's member: a member waits with ParkUntil, never by pumping");
  return CurrentFiber != nullptr;
}
