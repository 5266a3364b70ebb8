#pragma once
// The presence socket of the remote-control bridge, as both sides reach it: the bridge
// binds it once its device is enabled and removes it at exit, the main program connects
// to see whether a bridge runs and to ask it to end. A bridge runs when a connection
// succeeds and its peer is this user. Qt-free: the bridge program links it too.

#include <sys/un.h>

#include <string>

// The presence socket's name, in the folder of the automation socket.
inline constexpr const char* BridgePresenceName = "KVEZOGPIB_6DF23ADF_467C_416A_9E3C_BD8CBF412423";
inline constexpr const char* BridgeCloseRequest = "CLOSE";

// Whether a local socket can be bound or reached at the path (remote/LocalSocket.h).
bool FitsSocketAddress(const std::string& path);
// Whether the peer of a connected local socket is this user; its pid in `peerPid`.
bool PeerIsThisUser(int fd, long* peerPid = nullptr);
// A connected descriptor to the presence socket whose peer is this user, else -1.
int ConnectPresence(const std::string& path, long* peerPid = nullptr);
