#pragma once
// How the reader and the writer tell the session on the GUI thread that replies wait or a
// transfer failed: events posted to the event loop, each holding a liveness token of the
// receiver instead of a pointer to it. An event that arrives after its receiver was
// disconnected (the session stopped) or destroyed does nothing.

#include <atomic>
#include <functional>
#include <memory>

#include "platform/base/EventLoop.h"

// The events, numbered as the instrument software has always numbered them.
inline constexpr int WM_SCANNER_IOERROR = 1665;  // wParam: which thread failed
inline constexpr int WM_SCANNER_REPLIES = 1667;  // wParam 1
inline constexpr int IOErrorOfReader = 1;
inline constexpr int IOErrorOfWriter = 3;

// The text and code of the command error raised when there is no event loop to receive on.
inline constexpr int NoReceiverErrorCode = 300;
inline constexpr const char* NoReceiverErrorText = "Error -- AllocateHWnd(ThreadsWndProc);";

struct TSessionToken;

// What a worker thread keeps to post to its session; cheap to copy, safe from any thread.
class TSessionSender {
 public:
  TSessionSender() = default;  // posts nowhere
  // False when the event dropped it at once (the loop shutting down or gone).
  bool Post(int message, int wParam) const;
  // Posts unless an event of this `pending` flag still waits in the loop: the flag is set
  // here and cleared just before the event reaches its handler, so whatever happens after
  // that clearing is announced by a new event. A thread that announces work this way never
  // has more than one event waiting, however fast it works; the handler takes all the work
  // there is. False when nothing was posted.
  bool PostOnce(int message, int wParam, const std::shared_ptr<std::atomic<bool>>& pending) const;

 private:
  friend class TSessionReceiver;
  TSessionSender(TPoster poster, std::weak_ptr<TSessionToken> token)
      : Poster(std::move(poster)), Token(std::move(token)) {}
  TPoster Poster;
  std::weak_ptr<TSessionToken> Token;
};

// Loop thread only.
class TSessionReceiver {
 public:
  using THandler = std::function<void(int message, int wParam)>;

  // Receives on the application's event loop. Raises the command error above when none is
  // installed or it is shutting down.
  explicit TSessionReceiver(THandler handler);
  TSessionReceiver(IEventLoop* loop, THandler handler);
  ~TSessionReceiver();
  TSessionReceiver(const TSessionReceiver&) = delete;
  TSessionReceiver& operator=(const TSessionReceiver&) = delete;

  // A sender for a new run of the worker threads; from now on the events of earlier
  // senders, also those already waiting in the loop, do nothing.
  TSessionSender Connect();
  // The events of every sender made so far do nothing.
  void Disconnect();

 private:
  TPoster Poster;
  THandler Handler;
  std::shared_ptr<TSessionToken> Token;
};
