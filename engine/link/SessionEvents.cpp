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
