#include "engine/link/ThreadsSession.h"

// tests/support/ServiceBench/LoopbackSession.cpp forwards the same events: the test double
// adds its own steps to them and answers the replies itself, so it keeps its own wiring.
TThreadsSession::TThreadsSession(std::unique_ptr<TScannerThreads> threads) : Threads(std::move(threads)) {
  Threads->OnDeviceReady = [this](TScannerThreads*) {
    if (OnDeviceReady) OnDeviceReady();
  };
  Threads->OnModelDetected = [this](TScannerThreads*) {
    if (OnModelDetected) OnModelDetected();
  };
  Threads->OnLoadFailed = [this](TScannerThreads*) {
    if (OnLoadFailed) OnLoadFailed();
  };
  Threads->OnIOError = [this](TScannerThreads*) {
    if (OnIOError) OnIOError();
  };
  Threads->OnSessionStopped = [this](TScannerThreads*) {
    if (OnSessionStopped) OnSessionStopped();
  };
  Threads->SetReplyHandler([this](TScannerThreads*) {
    if (OnReplies) OnReplies();
  });
}

TThreadsSession::~TThreadsSession() {
  // The session stops itself on destruction; nobody listens any more.
  Threads->OnDeviceReady = nullptr;
  Threads->OnModelDetected = nullptr;
  Threads->OnLoadFailed = nullptr;
  Threads->OnIOError = nullptr;
  Threads->OnSessionStopped = nullptr;
  Threads->SetReplyHandler(nullptr);
  Threads.reset();
}

std::unique_ptr<IScannerSession> MakeThreadsSession() {
  return std::make_unique<TThreadsSession>(std::make_unique<TScannerThreads>());
}
