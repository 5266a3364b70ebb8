#pragma once
// The bridge's presence socket: a local stream socket in the automation socket's folder
// whose name the main program knows. It is bound once the device is enabled, which tells
// the main program that the bridge is up; a connection whose peer is this user and that
// writes "CLOSE" (a newline may follow) asks the bridge to end. Peers of other users are
// closed unread, anything else closes that connection, and a few connections at a time
// are served.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/EventLoop.h"

// Whether a bridge of this user answers at the path.
bool BridgePresenceAnswers(const std::string& path);

class TPresenceSocket {
 public:
  static constexpr std::size_t MaxConnections = 8;
  static constexpr std::size_t MaxRequestBytes = 64;

  explicit TPresenceSocket(IEventLoop& loop) : Loop(loop) {}
  ~TPresenceSocket();
  TPresenceSocket(const TPresenceSocket&) = delete;
  TPresenceSocket& operator=(const TPresenceSocket&) = delete;

  // Unlinks a stale file, binds (mode 0600) and listens; false with the reason in `error`.
  bool Bind(const std::string& path, std::string& error);
  // Closes every connection and removes the socket file if it is still ours.
  void Close();
  std::size_t Connections() const { return Peers.size(); }

  std::function<void()> OnCloseRequest;

 private:
  struct TPeer {
    int Fd;
    TWatchId Watch;
    std::string Text;
  };
  void Accept();
  void Read(int fd);
  void Drop(int fd);

  IEventLoop& Loop;
  std::string Path;
  int ListenFd = -1;
  TWatchId ListenWatch = 0;
  ino_t Inode = 0;
  std::vector<TPeer> Peers;
};
