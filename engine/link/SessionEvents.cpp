#include "engine/link/SessionEvents.h"

#include "core/Errors.h"

// Holds the handler itself, so an event that is being handled keeps it alive even when the
// handler ends up destroying the receiver.
struct TSessionToken {
  TSessionReceiver::THandler Handler;
};

bool TSessionSender::Post(int message, int wParam) const {
  return Poster.post([token = Token, message, wParam] {
    if (const auto live = token.lock()) live->Handler(message, wParam);
  });
}

bool TSessionSender::PostOnce(int message, int wParam, const std::shared_ptr<std::atomic<bool>>& pending) const {
  if (pending->exchange(true)) return false;
  const bool posted = Poster.post([token = Token, message, wParam, pending] {
    pending->store(false);
    if (const auto live = token.lock()) live->Handler(message, wParam);
  });
  // A dropped event leaves nothing waiting: a later post may try again.
  if (!posted) pending->store(false);
  return posted;
}

TSessionReceiver::TSessionReceiver(THandler handler) : TSessionReceiver(EventLoop.get(), std::move(handler)) {}

TSessionReceiver::TSessionReceiver(IEventLoop* loop, THandler handler) : Handler(std::move(handler)) {
  if (!loop || loop->shuttingDown()) RaiseCommandError(NoReceiverErrorCode, NoReceiverErrorText);
  Poster = loop->poster();
}

TSessionReceiver::~TSessionReceiver() = default;

TSessionSender TSessionReceiver::Connect() {
  Token = std::make_shared<TSessionToken>(TSessionToken{Handler});
  return TSessionSender(Poster, Token);
}

void TSessionReceiver::Disconnect() { Token.reset(); }
